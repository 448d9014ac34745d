package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.testing.JvmCommand.Outcome;
import com.halvoren.connector.testing.NodeWorkDirectory;
import com.halvoren.connector.testing.NodeWorkDirectory.Node;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Whose directories above the work directory a task's JVM trusts, through load() and
 * load(Path) in a JVM of the task's user: root's and its own, and the NodeManager's in a YARN
 * container that the JVM's environment names, down to the task user's own; no one else's, even
 * where a link leads there.
 */
class WorkDirectoryOwnersTest {
    @ParameterizedTest
    @EnumSource(NodeWorkDirectory.class)
    void workDirectoryBelowDirectoriesOfOthersIsRefusedBeforeAnythingIsWritten(
        NodeWorkDirectory layout, @TempDir Path temp) throws Exception {
        Node node = layout.layOut(temp);

        Outcome outcome = node.command().run(WorkDirectoryScenarios.class, "eachLoad");

        assertEquals(0, outcome.exitCode(), outcome.output());
        for (String load : List.of(WorkDirectoryScenarios.LOAD, WorkDirectoryScenarios.LOAD_PATH)) {
            String line = outcome.output()
                              .lines()
                              .filter(candidate -> candidate.startsWith(load))
                              .findFirst()
                              .orElseThrow(() -> new AssertionError(outcome.output()));
            String result = line.substring(load.length());
            if (node.refusal() == null) {
                assertTrue(result.startsWith(
                               WorkDirectoryScenarios.LOADED_FROM + node.work() + "/cofferlink"),
                    line);
            } else {
                assertTrue(
                    result.startsWith(WorkDirectoryScenarios.REFUSED + "The work directory \""),
                    line);
                assertTrue(result.contains(") is not safe to load the Cofferlink native library "
                               + "from: " + node.refusal() + ", so another user could "),
                    line);
                assertTrue(
                    result.endsWith(" Nothing was written there. " + DirectoryTrust.ADVICE), line);
            }
        }
        if (node.refusal() != null) {
            try (Stream<Path> entries = Files.list(node.work())) {
                assertEquals(List.of(), entries.collect(Collectors.toUnmodifiableList()));
            }
        }
    }
}
