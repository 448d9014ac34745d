package com.halvoren.connector.common.hvwallet.check.node;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.halvoren.connector.common.hvwallet.check.NodeCheckMain;
import com.halvoren.connector.common.hvwallet.check.ShellWord;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckTest.Row;
import com.halvoren.connector.testing.FakeInstallation;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Outcome;
import com.halvoren.connector.testing.StandInWallet;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.time.Duration;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The check started as {@code java -jar} on a node, where Hadoop's classes are not on its class
 * path: it takes them from the node's Hadoop installation (a {@code hadoop} command on PATH, or
 * HADOOP_HOME), here built from the jars this suite runs with; without one the wallet is not
 * tried, which fails nothing.
 */
class NodeCheckHadoopTest {
    private static final String ITEM = "hadoop.item";
    /** A PATH with the system's tools and no hadoop command. */
    private static final String SYSTEM_PATH = "/usr/bin:/bin";

    /** Where the node keeps Hadoop, and what the Hadoop row must then say. */
    enum Installed {
        HOME("from HADOOP_HOME "),
        COMMAND("from `"),
        /** The command's scripts refuse to run; HADOOP_HOME still serves. */
        FAILING_COMMAND_THEN_HOME("from HADOOP_HOME ");

        final String says;

        Installed(String says) {
            this.says = says;
        }
    }

    @ParameterizedTest
    @EnumSource(Installed.class)
    void jarAloneTakesTheNodesHadoopAndTriesTheWallet(Installed installed, @TempDir Path temp)
        throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        StandInWallet.put(ITEM, "seven b");
        Path home = hadoopHome(temp.resolve("hadoop"));
        Path bin = Files.createDirectory(temp.resolve("bin"));
        JvmCommand command =
            new JvmCommand().inPrivateMountNamespaceAfter(installation.packageEntry());
        switch (installed) {
            case HOME:
                command.withEnvironment("PATH", SYSTEM_PATH)
                    .withEnvironment("HADOOP_HOME", home.toString());
                break;
            case COMMAND:
                // As the real command prints it: wildcards, directories, entries that are gone.
                hadoopCommand(bin,
                    "[ \"$*\" = classpath ] || exit 64\necho '" + home + "/etc/hadoop:" + home
                        + "/share/hadoop/common/lib/*:" + home + "/share/hadoop/common/*:" + temp
                        + "/gone.jar'");
                command.withEnvironment("PATH", bin + ":" + SYSTEM_PATH)
                    .withEnvironment("HADOOP_HOME", "");
                break;
            case FAILING_COMMAND_THEN_HOME:
                hadoopCommand(bin, "echo 'ERROR: Cannot execute hadoop-config.sh.' >&2\nexit 1");
                command.withEnvironment("PATH", bin + ":" + SYSTEM_PATH)
                    .withEnvironment("HADOOP_HOME", home.toString());
                break;
        }

        Outcome outcome = command.runJar(jar(), "check", "--item", ITEM, "--json");

        Map<String, Row> rows = NodeCheckTest.rows(outcome);
        assertEquals(0, outcome.exitCode(), outcome.output());
        assertTrue(outcome.output().contains(
                       "\"jar\":{\"path\":\"" + jar() + "\",\"sha256\":\"" + sha256(jar()) + "\"}"),
            outcome.output());
        Row hadoop = rows.get(NodeCheck.HADOOP);
        assertEquals("ok", hadoop.status(), rows.toString());
        assertTrue(hadoop.value().startsWith("Hadoop ") && hadoop.value().contains(installed.says),
            hadoop.toString());
        assertEquals("client directory " + Path.of(installation.clientDirectory()).toRealPath()
                + ", release 16.10 loaded, checked and freed",
            rows.get(NodeCheck.WALLET).value());
        assertEquals(new Row("ok", "\"" + ITEM + "\" resolves to a value of 7 bytes", ""),
            rows.get(NodeCheck.ITEM));
    }

    /** Nodes where no Hadoop is to be found, and what the Hadoop row must then say. */
    enum Missing {
        NOTHING,
        FAILING_COMMAND,
        HOME_WITHOUT_HADOOP,
        /** Hadoop's jars without the SLF4J they log through: not a Hadoop that can run. */
        HOME_WITHOUT_SLF4J,
        /** The environment is the real user's: it must not bring code into root's process. */
        USER_IDS_DIFFER
    }

    @ParameterizedTest
    @EnumSource(Missing.class)
    void jarAloneWithoutHadoopFailsNothingButEndsIncompleteSayingHowToTryTheWallet(
        Missing missing, @TempDir Path temp) throws Exception {
        Path bin = Files.createDirectory(temp.resolve("bin"));
        JvmCommand command = new JvmCommand()
                                 .withEnvironment("PATH", bin + ":" + SYSTEM_PATH)
                                 .withEnvironment("HADOOP_HOME", "");
        String says = "not on the class path; no `hadoop` command on PATH; HADOOP_HOME is not set";
        switch (missing) {
            case NOTHING:
                break;
            case FAILING_COMMAND:
                hadoopCommand(bin,
                    "echo >&2\necho 'ERROR: JAVA_HOME is not set and could not be found.' >&2\n"
                        + "exit 1");
                says = "not on the class path; `" + bin.resolve("hadoop") + " classpath` ended "
                    + "with status 1: ERROR: JAVA_HOME is not set and could not be found.; "
                    + "HADOOP_HOME is not set";
                break;
            case HOME_WITHOUT_HADOOP: {
                Path lib = Files.createDirectories(temp.resolve("home/share/hadoop/common"));
                Files.copy(Path.of(System.getProperty("cofferlink.slf4j.simple")),
                    lib.resolve("slf4j-simple.jar"));
                command.withEnvironment("HADOOP_HOME", temp.resolve("home").toString());
                says = "not on the class path; no `hadoop` command on PATH; HADOOP_HOME "
                    + temp.resolve("home") + ": no org.apache.hadoop.mapreduce.Job in its 1 entry";
                break;
            }
            case HOME_WITHOUT_SLF4J: {
                Path home = hadoopHome(temp.resolve("hadoop"));
                try (Stream<Path> jars = Files.list(home.resolve("share/hadoop/common/lib"))) {
                    for (Path jar : (Iterable<Path>) jars::iterator) {
                        if (jar.getFileName().toString().startsWith("slf4j-")) {
                            Files.delete(jar);
                        }
                    }
                }
                command.withEnvironment("HADOOP_HOME", home.toString());
                says = "not on the class path; no `hadoop` command on PATH; HADOOP_HOME " + home
                    + ": no org.slf4j.LoggerFactory in its ";
                break;
            }
            case USER_IDS_DIFFER:
                // The test's directory is root's alone: the real user must be able to reach it.
                Files.setPosixFilePermissions(temp, PosixFilePermissions.fromString("rwxr-xr-x"));
                command
                    .withEnvironment("HADOOP_HOME", hadoopHome(temp.resolve("hadoop")).toString())
                    .through("setpriv", "--ruid=65534", "--euid=0");
                says = "not on the class path; none looked for elsewhere, as the real user ID "
                    + "65534 differs from the effective one 0";
                break;
        }

        Outcome outcome = command.runJar(jar(), "check", "--item", ITEM, "--json");

        Map<String, Row> rows = NodeCheckTest.rows(outcome);
        assertEquals(3, outcome.exitCode(), outcome.output());
        assertEquals("ok", rows.get(NodeCheck.LIBRARY).status(), rows.toString());
        Row hadoop = rows.get(NodeCheck.HADOOP);
        if (missing == Missing.HOME_WITHOUT_SLF4J) {
            assertEquals("note", hadoop.status(), hadoop.toString());
            assertTrue(hadoop.value().startsWith(says)
                    && hadoop.value().endsWith(" entries, which Hadoop's classes need"),
                hadoop.toString());
        } else {
            assertEquals(new Row("note", says, ""), hadoop);
        }
        assertEquals(new Row("not tried", "Hadoop's classes were not found (see the Hadoop row)",
                         adviceOf(ShellWord.of(jar().toString()), Runtime.version().feature())),
            rows.get(NodeCheck.WALLET));
        assertEquals(
            new Row("not tried",
                "\"" + ITEM + "\": Hadoop's classes were not found (see the Hadoop row)", ""),
            rows.get(NodeCheck.ITEM));
        assertTrue(
            outcome.output().contains("\"passed\":true,\"complete\":false"), outcome.output());
        assertEquals("null", rows.get(NodeCheck.LOCKED_MEMORY).figures().get("vmLckPeakBytes"),
            "no substitution, so nothing measured: " + rows);

        Outcome table = command.runJar(jar(), "check");
        assertEquals(3, table.exitCode(), table.output());
        assertTrue(table.output().endsWith(
                       "Result: no check failed, but not every check ran (see \"not tried\").\n"),
            table.output());
    }

    @Test
    void hadoopCommandThatHangsIsKilledWithItsChildrenInTime(@TempDir Path temp) throws Exception {
        Path bin = Files.createDirectory(temp.resolve("bin"));
        Path childPid = temp.resolve("child.pid");
        hadoopCommand(bin, "sleep 600 &\necho $! > " + childPid + "\nwait");

        HadoopClassPath.NotFound notFound = assertThrows(HadoopClassPath.NotFound.class,
            ()
                -> HadoopClassPath.fromCommand(
                    bin.resolve("hadoop"), Map.of("JAVA_HOME", "/"), Duration.ofSeconds(2)));

        assertEquals("`" + bin.resolve("hadoop") + " classpath` did not end within 2 s",
            notFound.getMessage());
        // Killed before it started its child, it left none to kill.
        if (Files.exists(childPid)) {
            long pid =
                Long.parseLong(Files.readString(childPid, StandardCharsets.US_ASCII).strip());
            ProcessHandle.of(pid).ifPresent(
                child -> child.onExit().orTimeout(1, TimeUnit.MINUTES).join());
        }
    }

    /** The Wallet row's advice where Hadoop was not found, for a JVM of {@code release}. */
    private static String adviceOf(String jar, int release) {
        String enable = release >= 22 ? "--enable-native-access=ALL-UNNAMED" : "";
        return "Run the check as `" + (enable.isEmpty() ? "" : "HADOOP_CLIENT_OPTS=" + enable + " ")
            + "hadoop jar " + jar + " check`, or as `java " + (enable.isEmpty() ? "" : enable + " ")
            + "-cp \"$(hadoop classpath)\":" + jar + " " + NodeCheckMain.class.getName()
            + " check`, or set HADOOP_HOME to the node's Hadoop installation.";
    }

    /**
     * The commands that the Wallet row gives, pasted into bash on a node with a JVM that
     * restricts native access and a `hadoop` command (RunJar for `hadoop jar`, as the real
     * command runs it): each runs the whole check, the wallet too, and passes, with no warning
     * of the JVM's.
     */
    @Test
    void adviceRunsAsPrintedOnARestrictingJdk(@TempDir Path temp) throws Exception {
        RestrictingNode node = RestrictingNode.createIn(temp);
        Outcome without = new JvmCommand()
                              .withJava(node.jdk)
                              .withEnvironment("PATH", SYSTEM_PATH)
                              .withEnvironment("HADOOP_HOME", "")
                              .runJar(node.jar, "check", "--json");
        String advice = NodeCheckTest.rows(without).get(NodeCheck.WALLET).advice();
        assertEquals(adviceOf(ShellWord.of(node.jar.toString()), 25), advice);

        Matcher quoted = Pattern.compile("`([^`]+)`").matcher(advice);
        int commands = 0;
        while (quoted.find()) {
            commands++;
            String output = node.runPasted(quoted.group(1));
            assertTrue(output.endsWith("Result: a substitution would work here.\n"),
                quoted.group(1) + "\n" + output);
        }
        assertEquals(2, commands, advice);
    }

    /**
     * The usage's first command, as `hadoop jar` prints it on a JVM that restricts native
     * access, pasted into bash there: it enables native access, so the whole check passes
     * with no warning of the JVM's.
     */
    @Test
    void usageRunsAsPrintedOnARestrictingJdk(@TempDir Path temp) throws Exception {
        RestrictingNode node = RestrictingNode.createIn(temp);
        String usage =
            node.runPasted("hadoop jar " + ShellWord.of(node.jar.toString()) + " --help");
        // The usage line, not the first: a JVM that JAVA_TOOL_OPTIONS reaches (the sanitized
        // suite's) says so on a line of its own before it.
        String first =
            usage.lines().filter(line -> line.startsWith("usage: ")).findFirst().orElse(usage);
        String options = " [--item NAME] [--json]";
        String command = "HADOOP_CLIENT_OPTS=--enable-native-access=ALL-UNNAMED hadoop jar "
            + ShellWord.of(node.jar.getFileName().toString()) + " check";
        assertEquals("usage: " + command + options, first, usage);

        String output = node.runPasted(command);

        assertTrue(output.endsWith("Result: a substitution would work here.\n"), output);
    }

    /**
     * A node whose JDK restricts native access (release 22 or later), with the wallet installed,
     * the connector jar in a directory of the user's and a `hadoop` command (RunJar for `hadoop
     * jar`, as the real command runs it, with HADOOP_CLIENT_OPTS as the JVM's options).
     */
    private static final class RestrictingNode {
        static final Path JDK = Path.of("/usr/lib/jvm/temurin-25-jdk-amd64");

        final Path jdk = JDK;
        final FakeInstallation installation;
        /** Where the user is, and the jar under the name the user has it. */
        final Path directory;
        final Path jar;
        final Path bin;

        private RestrictingNode(Path temp) throws IOException {
            installation = FakeInstallation.createIn(temp);
            directory = Files.createDirectory(temp.resolve("jobs dir"));
            jar = Files.copy(jar(), directory.resolve(jar().getFileName()));
            Path home = hadoopHome(temp.resolve("hadoop"));
            String classPath =
                home + "/share/hadoop/common/*:" + home + "/share/hadoop/common/lib/*";
            bin = Files.createDirectory(temp.resolve("bin"));
            hadoopCommand(bin,
                "cp='" + classPath + "'\n"
                    + "case $1 in\n"
                    + "classpath) echo \"$cp\" ;;\n"
                    + "jar) shift; exec \"$JAVA_HOME/bin/java\" $HADOOP_CLIENT_OPTS -cp \"$cp\" "
                    + "org.apache.hadoop.util.RunJar \"$@\" ;;\n"
                    + "*) exit 64 ;;\n"
                    + "esac");
        }

        /** The node in {@code temp}; skips the test where that JDK is missing. */
        static RestrictingNode createIn(Path temp) throws IOException {
            assumeTrue(Files.isExecutable(JDK.resolve("bin/java")), "no JDK 22 or later at " + JDK);
            // The fake installation holds the wallet library of this suite's JVM's platform only.
            assumeTrue(System.getProperty("sun.arch.data.model").equals("64"),
                "the JDK at " + JDK + " is 64-bit; this suite's wallet installation is not");
            return new RestrictingNode(temp);
        }

        /**
         * Runs {@code command} as pasted into bash in {@link #directory}, with the node's
         * installation as the only one; fails unless it ends with status 0 and the JVM warned
         * of nothing. Returns what it printed.
         */
        String runPasted(String command) throws Exception {
            ProcessBuilder bash =
                new ProcessBuilder("unshare", "--mount", "--propagation", "private", "sh", "-ec",
                    installation.packageEntry() + "\nexec \"$@\"", "sh", "bash", "-c", command)
                    .directory(directory.toFile())
                    .redirectErrorStream(true);
            bash.environment().put("PATH", bin + ":" + jdk.resolve("bin") + ":" + SYSTEM_PATH);
            bash.environment().put("JAVA_HOME", jdk.toString());
            bash.environment().remove("HADOOP_HOME");
            bash.environment().remove("HADOOP_CLIENT_OPTS");
            Process process = bash.start();
            String output =
                new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertTrue(process.waitFor(3, TimeUnit.MINUTES), command);
            assertEquals(0, process.exitValue(), command + "\n" + output);
            assertFalse(output.contains("WARNING"), command + "\n" + output);
            return output;
        }
    }

    /**
     * Where HADOOP_HOME serves, its configuration directory comes first, as the `hadoop`
     * command lists it (its log4j.properties and site files), or HADOOP_CONF_DIR where set.
     */
    @Test
    void hadoopHomeBringsItsConfigurationDirectoryFirst(@TempDir Path temp) throws Exception {
        Path home = hadoopHome(temp.resolve("hadoop"));
        Path etc = Files.createDirectories(home.resolve("etc/hadoop"));
        Path elsewhere = Files.createDirectory(temp.resolve("conf"));

        assertEquals(etc, HadoopClassPath.fromHome(home, "").entries().get(0));
        assertEquals(
            elsewhere, HadoopClassPath.fromHome(home, elsewhere.toString()).entries().get(0));
        Files.delete(etc);
        assertTrue(HadoopClassPath.fromHome(home, "").entries().get(0).toString().endsWith(".jar"));
    }

    private static Path jar() {
        return Path.of(System.getProperty("cofferlink.jar"));
    }

    /**
     * A Hadoop installation's share/hadoop as far as the check reads it: Hadoop's jars from this
     * suite's class path (the Maven repository's) in common/, what they need in common/lib/.
     */
    private static Path hadoopHome(Path home) throws IOException {
        Path common = Files.createDirectories(home.resolve("share/hadoop/common/lib")).getParent();
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            Path jar = Path.of(entry);
            if (!Files.isRegularFile(jar) || !entry.endsWith(".jar")) {
                continue;
            }
            Path into = entry.contains("/org/apache/hadoop/") ? common : common.resolve("lib");
            // A hard link where it can be: JUnit warns about every symbolic link it removes.
            try {
                Files.createLink(into.resolve(jar.getFileName()), jar);
            } catch (IOException e) {
                Files.createSymbolicLink(into.resolve(jar.getFileName()), jar);
            }
        }
        return home;
    }

    private static String sha256(Path file) throws Exception {
        StringBuilder hex = new StringBuilder();
        for (byte b : MessageDigest.getInstance("SHA-256").digest(Files.readAllBytes(file))) {
            hex.append(String.format("%02x", b & 0xff));
        }
        return hex.toString();
    }

    private static void hadoopCommand(Path bin, String body) throws IOException {
        Path script = bin.resolve("hadoop");
        Files.writeString(script, "#!/bin/sh\n" + body + "\n", StandardCharsets.UTF_8);
        Files.setPosixFilePermissions(script, PosixFilePermissions.fromString("rwxr-xr-x"));
    }
}
