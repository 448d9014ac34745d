package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * The cluster check on a mini cluster with two broken NodeManagers among three (no wallet
 * installation; local directories mounted noexec): it fails and names exactly those two, each
 * with its own reason.
 */
@Order(1)
@Tag(RunRecord.BROKEN_NODES)
class BrokenNodesTest {
    private final RecordedRun.Part run = RecordedRun.part("broken-nodes");
    private final String report = run.text("report.txt");

    @Order(1)
    @Test
    @DisplayName("the cluster check fails (exit 1)")
    void fails() {
        long status = run.number("status");
        assertTrue(status == 1,
            () -> "it exited with " + status + "; its errors:\n" + run.text("progress.txt"));
    }

    @Order(2)
    @Test
    @DisplayName(
        "the cluster check placed each map on its node in one try (one job per kind of JVM)")
    void
    placedEachMapInOneTry() {
        ClusterCheckTest.assertOneTry(run.text("progress.txt"), 1);
    }

    @Order(3)
    @Test
    @DisplayName("the cluster check names exactly the two broken NodeManagers")
    void namesExactlyTheBrokenOnes() {
        Set<String> named = namedAsFailing(report);
        assertTrue(named.equals(new TreeSet<>(Set.of(run.fact("bare"), run.fact("noexec")))),
            "it named " + named);
    }

    @Order(4)
    @Test
    @DisplayName("the healthy NodeManager passes")
    void healthyPasses() {
        String healthy = run.fact("healthy");
        String section = section(report, healthy);
        assertTrue(section.startsWith(healthy + "  64-bit  ok"), section);
    }

    @Order(5)
    @Test
    @DisplayName("the NodeManager without the wallet installation fails for that reason")
    void bareFailsForItsReason() {
        String section = section(report, run.fact("bare"));
        assertTrue(section.contains("Wallet: fail: " + ClusterDemo.NOT_INSTALLED), section);
    }

    @Order(6)
    @Test
    @DisplayName("the noexec NodeManager fails its work directory and library rows for that reason")
    void noexecFailsForItsReason() {
        String section = section(report, run.fact("noexec"));
        assertTrue(section.contains("Work directory: fail: ") && section.contains("Mounted noexec")
                && section.contains("Library: fail: "),
            section);
    }

    @Order(7)
    @Test
    @DisplayName("each task was asked for the item (--item with --cluster)")
    void eachTaskWasAskedForTheItem() {
        String item = run.fact("item");
        String bare = section(report, run.fact("bare"));
        String noexec = section(report, run.fact("noexec"));
        assertTrue(bare.contains("Item: fail: \"" + item + "\": ")
                && noexec.contains("Item: not tried: \"" + item + "\": "),
            bare + noexec);
    }

    @Order(8)
    @Test
    @DisplayName("the cluster check names each job it ran with its state")
    void namesEachJobWithItsState() {
        assertTrue(
            report.contains("Jobs:\n") && report.contains(" (64-bit tasks, try 1): "), report);
    }

    @Order(9)
    @Test
    @DisplayName("the cluster check's jobs were submitted with Hadoop's generic options parsed")
    void genericOptionsParsed() {
        String progress = run.text("progress.txt");
        assertTrue(!run.text("hadoop.log").contains(ClusterCheckRun.UNPARSED_OPTIONS_WARNING)
                && !progress.contains(ClusterCheckRun.UNPARSED_OPTIONS_WARNING),
            progress);
    }

    /** The nodes the report's verdict line names. */
    private static Set<String> namedAsFailing(String report) {
        String marker = "would NOT work on ";
        Set<String> named = new TreeSet<>();
        report.lines().filter(line -> line.startsWith("Result: ")).forEach(line -> {
            int at = line.indexOf(marker);
            if (at >= 0) {
                String list = line.substring(line.indexOf(": ", at + marker.length()) + 2);
                for (String node : list.replaceAll("\\.$", "").split(", ")) {
                    named.add(node);
                }
            }
        });
        return named;
    }

    /** The node's line of the table and the indented lines under it. */
    private static String section(String report, String node) {
        StringBuilder section = new StringBuilder();
        boolean in = false;
        for (String line : report.lines().toList()) {
            if (line.startsWith(node + " ")) {
                in = true;
            } else if (!line.startsWith(" ")) {
                in = false;
            }
            if (in) {
                section.append(line).append('\n');
            }
        }
        return section.toString();
    }
}
