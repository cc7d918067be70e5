import java.lang.instrument.Instrumentation;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

// Loaded with -javaagent:<jar>=<argument>: writes the argument to "fake_agent_report.txt" in the
// working directory before the game's main class runs.
public final class FakeAgent {
    public static void premain(String argument, Instrumentation instrumentation) throws Exception {
        Path report = Path.of(System.getProperty("user.dir"), "fake_agent_report.txt");
        Files.write(report, (argument == null ? "" : argument).getBytes(StandardCharsets.UTF_8));
    }
}
