package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * The connector jar's cluster check on the healthy cluster, in 64- and 32-bit task JVMs, as one
 * JSON document (the documented command where the run had it): every NodeManager passes in both.
 */
@Order(6)
@Tag(RunRecord.CHECKS)
class ClusterCheckTest {
    private final RecordedRun.Part check = RecordedRun.part("cluster-check");

    /**
     * Named by what ran; the driver's own command also keeps the check's log, which tells whether
     * its jobs went through Hadoop's generic options parser (the documented command logs where its
     * user's Hadoop says).
     */
    @Order(1)
    @TestFactory
    Stream<DynamicTest> byWhatRan() {
        String what = check.fact("what");
        DynamicTest passes =
            DynamicTest.dynamicTest(what + " passes on the healthy cluster (exit 0)", () -> {
                long status = check.number("status");
                String json = check.text("report.json");
                assertTrue(status == 0 && json.startsWith("{\"schemaVersion\":1,\"passed\":true,"),
                    ()
                        -> "it exited with " + status + ": " + json + "\n"
                        + RecordedRun.tail(check.text("progress.txt")));
            });
        if (!check.has("hadoop.log")) {
            return Stream.of(passes);
        }
        return Stream.of(passes,
            DynamicTest.dynamicTest(
                what + " submits its jobs with Hadoop's generic options parsed (ToolRunner)",
                ()
                    -> assertTrue(!check.text("hadoop.log")
                                       .contains(ClusterCheckRun.UNPARSED_OPTIONS_WARNING),
                        "its log says \"" + ClusterCheckRun.UNPARSED_OPTIONS_WARNING + "\"")));
    }

    @Order(2)
    @Test
    @DisplayName("the cluster check's JSON has a passing report of each NodeManager in each JVM")
    void passingReportOfEachNodeManagerInEachJvm() {
        RecordedRun.Part cluster = RecordedRun.part("cluster");
        String json = check.text("report.json");
        List<String> missing = new ArrayList<>();
        for (int node = 0; node < cluster.number("nodeManagers"); node++) {
            String id = cluster.fact("node." + node);
            for (int bits : new int[] {64, 32}) {
                String entry = "{\"node\":\"" + id + "\",\"bits\":" + bits
                    + ",\"passed\":true,\"missing\":null,\"report\":{";
                if (!json.contains(entry)) {
                    missing.add(id + " " + bits + "-bit");
                }
            }
        }
        assertTrue(missing.isEmpty(), "none for " + missing);
    }

    @Order(3)
    @Test
    @DisplayName(
        "the cluster check placed each map on its node in one try (one job per kind of JVM)")
    void
    placedEachMapInOneTry() {
        assertOneTry(check.text("progress.txt"), 2);
    }

    /**
     * Each NodeManager has a host of its own, so every map the cluster check asks for on a host
     * runs there: one job for each kind of JVM ({@code jobs}), none again for a node whose task
     * ran elsewhere. {@code progress} is what the check printed while it ran.
     */
    static void assertOneTry(String progress, int jobs) {
        long submitted = progress.lines().filter(line -> line.startsWith("Submitted job_")).count();
        assertTrue(submitted == jobs,
            () -> "it submitted " + submitted + " jobs:\n" + RecordedRun.tail(progress));
    }
}
