package com.halvoren.connector.common.hvwallet.check;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.hvwallet.loader.ConnectorVersion;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Outcome;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The check's command line: what it refuses, with which message and status, before anything
 * runs, and the usage that --help prints.
 */
class NodeCheckMainTest {
    private static final String NEEDS_CLUSTER = "\"--i386\", \"--timeout-s\" and Hadoop's generic "
        + "options (\"-D\", \"-conf\", \"-fs\", \"-libjars\", \"-files\", ...) need \"--cluster\"";

    @ParameterizedTest
    @CsvSource(delimiter = '|',
        value =
            {
                "''                       | no command given; the only one is \"check\"",
                "chek                     | unknown command \"chek\"; the only one is \"check\"",
                "check --jsn              | unknown argument \"--jsn\"",
                "check --json extra       | unknown argument \"extra\"",
                "check --item             | \"--item\" needs an item name after it",
                "check --item a --item b  | \"--item\" given twice",
                "check --i386 /jdk        | " + NEEDS_CLUSTER,
                "check -D a=b             | " + NEEDS_CLUSTER,
                "check -Da=b              | " + NEEDS_CLUSTER,
                "check -libjars a.jar     | " + NEEDS_CLUSTER,
                "check --cluster --i386   | \"--i386\" needs a 32-bit JAVA_HOME after it",
                "check --cluster -D a     | \"-D\" takes KEY=VALUE, not \"a\"",
                "check --cluster -D =b    | \"-D\" takes KEY=VALUE, not \"=b\"",
                "check --cluster -Da      | \"-D\" takes KEY=VALUE, not \"a\"",
                "check --cluster -D       | \"-D\" needs KEY=VALUE after it",
                "check --cluster -conf    | \"-conf\" needs a value after it",
                "check --cluster --files  | \"--files\" needs a value after it",
                // GenericOptionsParser splits -DKEY=VALUE only after one hyphen.
                "check --cluster --Da=b   | unknown argument \"--Da=b\"",
                "check --cluster --timeout-s 0 | \"--timeout-s\" takes a positive number, not \"0\"",
                "check --cluster --timeout-s x | \"--timeout-s\" takes a positive number, not \"x\"",
            })
    void
    usageErrorNamesTheArgument(String arguments, String message) {
        String[] split = arguments.isEmpty() ? new String[0] : arguments.split(" ");
        NodeCheckMain.UsageError error =
            assertThrows(NodeCheckMain.UsageError.class, () -> NodeCheckMain.Options.parse(split));
        assertEquals(message, error.getMessage());
    }

    @Test
    void usageErrorEndsWithStatusTwoBeforeAnythingRuns() throws Exception {
        Outcome outcome = new JvmCommand().run(NodeCheckMain.class, "check", "--item");

        assertEquals(2, outcome.exitCode(), outcome.output());
        assertEquals("check: \"--item\" needs an item name after it\n"
                + usage("cofferlink-connector-" + ConnectorVersion.version() + ".jar"),
            outcome.programOutput());
    }

    /**
     * --help wherever it stands (but as an item's name) prints the usage on standard output and
     * runs nothing; the usage names the jar by its own file name.
     */
    @ParameterizedTest
    @CsvSource({"--help", "check --help", "check --cluster --json --help", "check --item --help"})
    void helpPrintsTheUsageWithTheJarsOwnName(String arguments) {
        Path jar = Path.of(System.getProperty("cofferlink.jar"));

        Outcome outcome = new JvmCommand().runJar(jar, arguments.split(" "));

        if (arguments.equals("check --item --help")) {
            // The item named "--help": the check runs, not the help.
            assertTrue(outcome.output().contains("Result: "), outcome.output());
            return;
        }
        assertEquals(0, outcome.exitCode(), outcome.output());
        assertEquals(usage(jar.getFileName().toString()), outcome.programOutput());
    }

    /**
     * From release 22 on, each command of the usage enables native access in Hadoop's JVM,
     * as the node check's advice does; below it, where Java 11 would refuse the option, none.
     */
    @ParameterizedTest
    @CsvSource({"11, ''", "17, ''", "21, ''",
        "22, 'HADOOP_CLIENT_OPTS=--enable-native-access=ALL-UNNAMED '",
        "25, 'HADOOP_CLIENT_OPTS=--enable-native-access=ALL-UNNAMED '"})
    void
    usageEnablesNativeAccessFromRelease22On(int release, String before) throws Exception {
        String jar = "cofferlink-connector-" + ConnectorVersion.version() + ".jar";

        assertEquals(
            usageOf(before + "hadoop jar " + jar + " check"), NodeCheckMain.usage(release) + "\n");
    }

    /** The usage as the check prints it for the jar named {@code jar}, in a JVM before 22. */
    private static String usage(String jar) {
        return usageOf("hadoop jar " + jar + " check");
    }

    /** The usage whose every command begins with {@code call}. */
    private static String usageOf(String call) {
        return "usage: " + call + " [--item NAME] [--json]\n"
            + "       " + call + " --cluster [--item NAME] [--json] [--i386 JAVA_HOME]"
            + " [--timeout-s N] [GENERIC_OPTION]...\n"
            + "       " + call + " --help\n"
            + "GENERIC_OPTION: Hadoop's generic options for the cluster check's jobs, as any Hadoop"
            + " tool takes them: -D KEY=VALUE, -conf FILE, -fs URI, -jt HOST:PORT, -files FILES,"
            + " -libjars JARS, -archives ARCHIVES\n"
            + "Exit status: 0 every check ran and passed, 1 a check failed or could not run, 2 a"
            + " usage error, 3 no check failed but not every one ran (\"not tried\")\n";
    }
}
