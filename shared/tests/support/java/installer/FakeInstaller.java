import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;

/**
 * Plays a Forge or NeoForge installer for the launcher's tests. Run as
 * "java -jar <loader>-<installer version>-installer.jar [--installClient .]" in a work directory
 * that holds "launcher_profiles.json" and "versions/<game version>", it writes what a real
 * installer leaves there: "versions/<id>/<id>.json" (id "<loader>-<installer version>"), a
 * "libraries" tree and its profile. Words in the installer version choose a misbehaviour:
 * "refuse" (the option --installClient is unknown), "broken" (exits 1), "noprofile" (adds no
 * profile), "sleep" (starts a child process and sleeps). Every run appends its command line to
 * "installer-runs.txt".
 */
public final class FakeInstaller {
    public static void main(String[] args) throws Exception {
        Path jar = Paths.get(FakeInstaller.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        String name = jar.getFileName().toString();
        String loader = name.substring(0, name.indexOf('-'));
        String version = name.substring(loader.length() + 1, name.length() - "-installer.jar".length());
        Path work = Paths.get("").toAbsolutePath();

        String java = ProcessHandle.current().info().command().orElse("?");
        Files.writeString(work.resolve("installer-runs.txt"),
                String.join("\n", "java=" + java, "jar=" + jar, "cwd=" + work, "args=" + String.join(" ", args), ""),
                StandardCharsets.UTF_8, StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        System.out.println("Installing " + loader + " " + version);

        boolean installClient = args.length > 0 && args[0].equals("--installClient");
        if (version.contains("refuse") && installClient) {
            System.err.println("Exception in thread \"main\" joptsimple.UnrecognizedOptionException: 'installClient' is not a recognized option");
            System.exit(1);
        }
        if (version.contains("broken")) {
            System.err.println("Installer broke: could not reach the files of " + version);
            System.exit(1);
        }
        if (version.contains("sleep")) {
            Process child = new ProcessBuilder("sleep", "300").start();
            Files.writeString(work.resolve("installer-pids.txt"), ProcessHandle.current().pid() + " " + child.pid() + "\n");
            Thread.sleep(300_000);
        }

        String gameVersion = onlyDirectory(work.resolve("versions"));
        String id = loader + "-" + version;
        Path documentDir = work.resolve("versions").resolve(id);
        Files.createDirectories(documentDir);
        Files.writeString(documentDir.resolve(id + ".json"), String.join("\n",
                "{",
                "    \"id\": \"" + id + "\",",
                "    \"inheritsFrom\": \"" + gameVersion + "\",",
                "    \"releaseTime\": \"2024-01-01T00:00:00+00:00\",",
                "    \"type\": \"release\",",
                "    \"mainClass\": \"cpw.mods.bootstraplauncher.BootstrapLauncher\",",
                "    \"libraries\": [{\"name\": \"net.example." + loader + ":" + loader + ":" + version + "\"}]",
                "}", ""));

        Path libraries = work.resolve("libraries");
        library(libraries, "net/example/" + loader + "/" + loader + "/" + version + "/" + loader + "-" + version + ".jar", loader + " " + version);
        library(libraries, "org/example/helper/1.0/helper-1.0.jar", "helper 1.0");
        library(libraries, "org/example/helper/1.0/helper-1.0.pom", "<project/>");
        library(libraries, "org/example/shouting/1.0/shouting-1.0.JAR", "upper case");
        library(libraries, "org/example/helper/1.0/helper-1.0.jar.sha1", "0000");

        if (!version.contains("noprofile")) {
            Files.writeString(work.resolve("launcher_profiles.json"),
                    "{\"profiles\":{\"" + loader + "\":{\"name\":\"" + loader + "\",\"type\":\"custom\",\"lastVersionId\":\"" + id
                            + "\"}},\"settings\":{\"enableSnapshots\":false}}");
        }
        System.out.println("Installed " + id);
    }

    private static String onlyDirectory(Path versions) throws IOException {
        List<String> names = new ArrayList<>();
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(versions)) {
            for (Path entry : entries) names.add(entry.getFileName().toString());
        }
        if (names.size() != 1) throw new IllegalStateException("expected one game version in " + versions + ", found " + names);
        return names.get(0);
    }

    private static void library(Path libraries, String relative, String content) throws IOException {
        Path file = libraries.resolve(relative);
        Files.createDirectories(file.getParent());
        Files.writeString(file, content);
    }
}
