package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * The cluster check on a job whose tasks cannot end (each waits until the driver releases it):
 * the check kills the job at its --timeout-s, says so, fails every NodeManager for it, and the
 * job is gone from YARN with every container and task process of it.
 */
@Order(7)
@Tag(RunRecord.CHECKS)
class KilledClusterCheckTest {
    private final RecordedRun.Part check = RecordedRun.part("killed-cluster-check");

    @Order(1)
    @Test
    @DisplayName("the cluster check fails (exit 1) when it killed a job at --timeout-s")
    void exitsOne() {
        long status = check.number("status");
        assertTrue(status == 1,
            ()
                -> "it exited with " + status + ":\n"
                + RecordedRun.tail(check.text("progress.txt")));
    }

    @Order(2)
    @Test
    @DisplayName("the cluster check's JSON reports its one job as killed by it after --timeout-s")
    void reportsTheJobKilled() {
        String json = check.text("report.json");
        String job = "{\"id\":\"" + check.fact("job") + "\",\"bits\":64,\"try\":1,\"state\":"
            + "\"KILLED\",\"killedAfterSeconds\":" + check.fact("timeoutSeconds") + ",";
        assertTrue(json.contains(job) && json.split("\"id\":\"job_", -1).length == 2,
            "no job " + job + " alone in " + json);
    }

    @Order(3)
    @Test
    @DisplayName("the cluster check fails each NodeManager, saying it killed that node's job")
    void failsEachNodeManagerForTheKill() {
        RecordedRun.Part cluster = RecordedRun.part("cluster");
        String json = check.text("report.json");
        for (int node = 0; node < cluster.number("nodeManagers"); node++) {
            String entry = "{\"node\":\"" + cluster.fact("node." + node)
                + "\",\"bits\":64,\"passed\":false,\"missing\":\"no task reported from this"
                + " NodeManager: the check killed " + check.fact("job") + " after --timeout-s "
                + check.fact("timeoutSeconds") + " s\",\"report\":null}";
            assertTrue(json.contains(entry), "no " + entry + " in " + json);
        }
    }

    @Order(4)
    @Test
    @DisplayName("the cluster check's progress names the job as killed by the check")
    void progressSaysSo() {
        String progress = check.text("progress.txt");
        assertTrue(progress.contains(check.fact("job") + " (64-bit tasks, try 1): KILLED, killed by"
                       + " the check after --timeout-s " + check.fact("timeoutSeconds") + " s"),
            () -> RecordedRun.tail(progress));
    }

    @Order(5)
    @Test
    @DisplayName("YARN ended the killed job's application as KILLED")
    void yarnEndedItKilled() {
        assertTrue(check.fact("finalStatus").equals("KILLED"),
            ()
                -> "YARN says " + check.fact("yarnState") + ", final status "
                + check.fact("finalStatus") + " after " + check.fact("settleSeconds") + " s");
    }

    @Order(6)
    @Test
    @DisplayName("no container of the killed job runs on, nor any of its blocked tasks' processes")
    void nothingOfTheJobRunsOn() {
        List<String> containers = check.lines("containers-not-complete.txt");
        List<String> tasks = check.lines("blocked-tasks-alive.txt");
        assertTrue(containers.isEmpty() && tasks.isEmpty(),
            ()
                -> "after " + check.fact("settleSeconds") + " s: containers " + containers
                + ", processes " + tasks + " of " + check.fact("blockedTasksStarted")
                + " blocked tasks");
    }
}
