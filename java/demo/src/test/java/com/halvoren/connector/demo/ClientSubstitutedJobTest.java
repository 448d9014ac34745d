package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/** The wrong way, shown: the client substitutes and submits the secrets with the job. */
@Order(8)
@Tag(RunRecord.CHECKS)
class ClientSubstitutedJobTest {
    private final RecordedRun.Part job = RecordedRun.part("jobs/client-substituted");

    @Order(1)
    @Test
    @DisplayName("the client-substituted job (the client substitutes, then submits) succeeded")
    void succeeded() {
        boolean ended = job.flag("ended");
        assertTrue(ended && job.flag("succeeded"),
            () -> ended ? job.text("diagnostics.txt") : "it did not end in time");
    }

    @Order(2)
    @Test
    @DisplayName("when the client substitutes, the secrets land in job.xml in the staging directory"
        + " on HDFS")
    void
    secretsLandInTheStagingJobXml() {
        List<String> findings = job.lines("scan-after.txt");
        assertTrue(findings.stream().anyMatch(finding
                       -> finding.startsWith("hdfs:") && finding.contains("staging")
                           && finding.contains("/job.xml: ")),
            "no job.xml in the staging directory holds one");
    }

    @Order(3)
    @Test
    @DisplayName("when the client substitutes, the secrets land in job.xml in the NodeManagers'"
        + " local directories")
    void
    secretsLandInTheLocalisedJobXml() {
        List<String> findings = job.lines("scan-after.txt");
        assertTrue(findings.stream().anyMatch(
                       finding -> finding.contains("usercache") && finding.contains("/job.xml: ")),
            "no localised job.xml holds one");
    }
}
