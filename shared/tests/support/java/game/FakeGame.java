import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Map;
import java.util.TreeMap;

// Stands in for the game. In its working directory it writes "fake_game_report.txt": one line per
// item, "<kind>\t<value>" with backslashes, tabs and line breaks escaped, for its arguments
// ("arg"), the JVM's input arguments ("jvm"), a few system properties ("property <name>") and the
// environment ("env <name>"). Then it writes three numbered lines to standard output and standard
// error, alternating, and exits with the code that "fake_game_exit" there names (0 without the
// file), or sleeps until it is killed when the file says "sleep".
public final class FakeGame {
    public static void main(String[] args) throws Exception {
        Path dir = Path.of(System.getProperty("user.dir"));
        StringBuilder report = new StringBuilder();
        for (String arg : args) line(report, "arg", arg);
        for (String arg : ManagementFactory.getRuntimeMXBean().getInputArguments()) line(report, "jvm", arg);
        for (String name : new String[] {"user.dir", "java.library.path", "java.class.path"}) {
            line(report, "property " + name, System.getProperty(name));
        }
        for (Map.Entry<String, String> variable : new TreeMap<>(System.getenv()).entrySet()) {
            line(report, "env " + variable.getKey(), variable.getValue());
        }
        // Whole or not at all: the test may be waiting for the file.
        Path partial = dir.resolve("fake_game_report.txt.partial");
        Files.write(partial, report.toString().getBytes(StandardCharsets.UTF_8));
        Files.move(partial, dir.resolve("fake_game_report.txt"), StandardCopyOption.ATOMIC_MOVE);

        for (int i = 0; i < 3; ++i) {
            System.out.println("out " + i);
            System.out.flush();
            System.err.println("err " + i);
            System.err.flush();
        }

        Path exit = dir.resolve("fake_game_exit");
        String code = Files.exists(exit) ? Files.readString(exit).trim() : "0";
        if (code.equals("sleep")) {
            Thread.sleep(Long.MAX_VALUE);
        }
        System.exit(Integer.parseInt(code));
    }

    private static void line(StringBuilder report, String kind, String value) {
        String escaped = value.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n");
        report.append(kind).append('\t').append(escaped).append('\n');
    }
}
