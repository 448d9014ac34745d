package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Outcome;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The packaged connector jar in a JVM of this suite's kind (64-bit or 32-bit), with no library
 * path given: it carries the library, and the work directory decides where it is copied.
 */
class JarTest {
    private static final Path JAR = Path.of(System.getProperty("cofferlink.jar"));

    /** Logs through SLF4J's simple binding, which prints to standard error, instead of none. */
    private static final Path PRINTING_SLF4J =
        Path.of(System.getProperty("cofferlink.slf4j.simple"));

    @Test
    void jobBuiltAgainstTheJarAloneSubstitutesFromTheWorkDirectoryAndLogsOneLine(@TempDir Path work)
        throws Exception {
        NativePlatform platform = NativePlatform.ofRunningJvm();
        String classPath =
            Arrays.stream(JvmCommand.classPathWithConnectorFrom(JAR).split(":"))
                .map(entry -> entry.contains("slf4j-nop") ? PRINTING_SLF4J.toString() : entry)
                .collect(Collectors.joining(":"));

        Outcome outcome = new JvmCommand()
                              .withClassPath(classPath)
                              .withProperty(WorkDirectory.PROPERTY, work.toString())
                              .run(JarScenarios.class, "substitute");

        assertEquals(0, outcome.exitCode(), outcome.output());
        Matcher loaded =
            Pattern.compile("loaded from (" + Pattern.quote(work + "/cofferlink") + "[0-9]+); ")
                .matcher(outcome.output());
        assertTrue(loaded.find(), outcome.output());
        assertTrue(outcome.output().contains("; code source " + JAR + ";"), outcome.output());
        assertTrue(outcome.output().contains("; user name from the jar"), outcome.output());
        assertFalse(outcome.jniCheckComplained(), outcome.output());
        List<String> logged = outcome.output()
                                  .lines()
                                  .filter(line -> line.contains(Cofferlink.class.getName()))
                                  .collect(Collectors.toUnmodifiableList());
        assertEquals(List.of("[main] INFO " + Cofferlink.class.getName() + " - Loaded the "
                         + "Cofferlink native library " + platform.fileName() + " version "
                         + ConnectorVersion.version() + " for " + platform.directory() + " ("
                         + NativePlatform.describeRunningJvm() + ") from the private "
                         + "directory " + loaded.group(1) + ", which stays while the JVM "
                         + "runs"),
            logged);
    }

    @Test
    void noexecWorkDirectoryIsNamedWithTheFix(@TempDir Path work) throws Exception {
        Path noexec = Files.createDirectory(work.resolve("noexec"));
        Outcome outcome = new JvmCommand()
                              .inPrivateMountNamespaceAfter(
                                  "mount -t tmpfs -o noexec,mode=0755 cofferlink-noexec " + noexec)
                              .withClassPath(JvmCommand.classPathWithConnectorFrom(JAR))
                              .withProperty(WorkDirectory.PROPERTY, noexec.toString())
                              .run(JarScenarios.class, "load");

        assertEquals(0, outcome.exitCode(), outcome.output());
        String refused = "refused: The Cofferlink native library \"" + noexec + "/cofferlink";
        assertTrue(outcome.output().contains(refused), outcome.output());
        for (String part : new String[] {"most likely on a file system mounted noexec",
                 "(from cofferlink.workdir)", "Set the system property cofferlink.workdir",
                 "The JVM said: ", "failed to map segment from shared object"}) {
            assertTrue(outcome.output().contains(part), part + " in " + outcome.output());
        }
    }
}
