package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The NodeManagers' directories as the LinuxContainerExecutor lays them out, which the cluster
 * suite (run as root) has: {@code <local>} and {@code <local>/usercache} of the NodeManagers'
 * user (0755), {@code usercache/<user>} of the tasks' user, where a job ran.
 */
@Order(3)
@Tag(RunRecord.CHECKS)
class NodeManagerLayoutTest {
    static Stream<Arguments> owners() {
        RecordedRun.Part cluster = RecordedRun.part("cluster");
        return Stream.of(Arguments.of(cluster.fact("nodeManagerUid"), cluster.fact("user")));
    }

    @ParameterizedTest(name = "the NodeManagers'' directories are laid out as the"
            + " LinuxContainerExecutor lays them out (<local> and usercache of uid {0}, 0755;"
            + " usercache/{1} of the tasks'' user)")
    @MethodSource("owners")
    void
    laidOutAsTheLinuxContainerExecutorLaysThemOut(String nodeManagerUid, String user) {
        RecordedRun.Part layout = RecordedRun.part("node-manager-layout");
        List<String> wrong = new ArrayList<>();
        for (String line : layout.lines("node-managers.txt")) {
            String[] fields = line.split("\t");
            if (!fields[1].equals(nodeManagerUid) || !fields[2].equals("rwxr-xr-x")) {
                wrong.add(fields[0] + " (uid " + fields[1] + ", " + fields[2] + ")");
            }
        }
        List<String> taskUser = layout.lines("task-user.txt");
        for (String line : taskUser) {
            String[] fields = line.split("\t");
            if (!fields[1].equals("0")) {
                wrong.add(fields[0] + " (uid " + fields[1] + ")");
            }
        }
        assertTrue(wrong.isEmpty() && !taskUser.isEmpty(),
            wrong.isEmpty() ? "no usercache/" + user + " anywhere" : String.join(", ", wrong));
    }
}
