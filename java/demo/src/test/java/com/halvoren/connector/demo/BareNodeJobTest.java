package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/** A task on a node without the wallet installation fails with the library's message. */
@Order(9)
@Tag(RunRecord.CHECKS)
class BareNodeJobTest {
    private final RecordedRun.Part job = RecordedRun.part("jobs/bare-node");

    @Order(1)
    @Test
    @DisplayName("the bare-node job (its task's node has no wallet installation) ended in time")
    void endedInTime() {
        assertTrue(job.flag("ended"), () -> "killed after " + job.fact("timeoutSeconds") + " s");
    }

    @Order(2)
    @Test
    @DisplayName("the bare-node job reports its failure")
    void reportsItsFailure() {
        assumeEnded();
        assertTrue(!job.flag("succeeded"), "it succeeded");
    }

    @Order(3)
    @Test
    @DisplayName("the job's diagnostics carry the library's message")
    void diagnosticsCarryTheMessage() {
        assumeEnded();
        String diagnostics = job.text("diagnostics.txt");
        assertTrue(diagnostics.contains(ClusterDemo.NOT_INSTALLED), diagnostics);
    }

    @Order(4)
    @Test
    @DisplayName("the task's log carries the library's message")
    void logCarriesTheMessage() {
        assumeEnded();
        assertTrue(!job.lines("logs-with-the-message.txt").isEmpty(),
            () -> "no syslog or stderr of " + job.fact("application") + " holds it");
    }

    private void assumeEnded() {
        assumeTrue(job.flag("ended"), "the job did not end in time");
    }
}
