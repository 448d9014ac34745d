package com.halvoren.connector.common.hvwallet.check.cluster;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.hvwallet.check.CheckExit;
import com.halvoren.connector.common.hvwallet.check.ReportSchema;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheck;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport.Status;
import com.halvoren.connector.common.hvwallet.check.node.NodeReports;
import java.io.DataOutputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.time.Instant;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.Path;
import org.apache.hadoop.io.NullWritable;
import org.apache.hadoop.io.Text;
import org.apache.hadoop.mapreduce.lib.output.TextOutputFormat;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The cluster check's verdict from its tasks' lines: a node passes only with a passing report of
 * its own; a node without one (its task failed, or landed on another node) fails with why, and
 * each job is shown with its state and diagnostics. Every JSON document is validated against
 * the schema the jar ships.
 */
class ClusterCheckReportTest {
    private static final String OK_JSON = passing().toJson();
    private static final ClusterCheckReport.JobRun SUCCEEDED =
        new ClusterCheckReport.JobRun("job_1_0001", 64, 1, "SUCCEEDED", OptionalLong.empty(),
            "attempt_1_0001_m_000003_0 FAILED: Container launch failed\nfor d:4");

    @Test
    void everyNodeNeedsAPassingReportOfItsOwn() {
        Map<String, List<TaskResult>> lines = new HashMap<>();
        add(lines, new TaskResult("a:1", "a:1", true, OK_JSON, List.of()));
        add(lines,
            new TaskResult("b:2", "b:2", false, failing().toJson(),
                List.of(new ClusterCheckReport.Problem("Work directory", "fail",
                            "/x, on /x (tmpfs, rw,noexec)", "Mounted noexec, so ..."),
                    new ClusterCheckReport.Problem(
                        "Wallet", "not tried", "the library did not load", ""))));
        // The task meant for c ran on a; d's task left no line at all.
        add(lines, new TaskResult("a:1", "c:3", true, OK_JSON, List.of()));
        ClusterCheckReport report = new ClusterCheckReport();
        report.add(SUCCEEDED);
        for (String node : List.of("a:1", "b:2", "c:3", "d:4")) {
            report.add(ClusterCheck.nodeResult(node, 64, lines, SUCCEEDED));
        }

        assertFalse(report.passed());
        assertEquals(List.of("b:2", "c:3", "d:4"), report.failedNodes());
        String table = report.toTable();
        assertEquals("Cofferlink cluster check\n"
                + "node  JVM     result\n"
                + "a:1   64-bit  ok\n"
                + "b:2   64-bit  FAIL\n"
                + "    Work directory: fail: /x, on /x (tmpfs, rw,noexec)\n"
                + "      -> Mounted noexec, so ...\n"
                + "    Wallet: not tried: the library did not load\n"
                + "c:3   64-bit  FAIL: its task ran on a:1 instead, in each attempt\n"
                + "d:4   64-bit  FAIL: no task reported from this NodeManager: its task in"
                + " job_1_0001 failed (see the job's diagnostics)\n"
                + "Jobs:\n"
                + "  job_1_0001 (64-bit tasks, try 1): SUCCEEDED\n"
                + "      attempt_1_0001_m_000003_0 FAILED: Container launch failed\n"
                + "      for d:4\n"
                + "Result: a substitution would NOT work on 3 NodeManagers: b:2, c:3, d:4.\n",
            table);
        String json = ReportSchema.assertValid(report.toJson());
        assertTrue(json.startsWith("{\"schemaVersion\":1,\"passed\":false,\"complete\":false,"
                       + "\"nodes\":[{\"node\":\"a:1\",\"bits\":64,\"passed\":true,"
                       + "\"missing\":null,\"report\":" + OK_JSON + "},"),
            json);
        assertTrue(json.contains("{\"node\":\"d:4\",\"bits\":64,\"passed\":false,\"missing\":\"no"
                       + " task reported"),
            json);
        assertTrue(
            json.endsWith(",\"jobs\":[{\"id\":\"job_1_0001\",\"bits\":64,\"try\":1,"
                + "\"state\":\"SUCCEEDED\",\"killedAfterSeconds\":null,\"diagnostics\":"
                + "\"attempt_1_0001_m_000003_0 FAILED: Container launch failed\\nfor d:4\"}]}"),
            json);
        assertEquals(1, CheckExit.of(report.passed(), report.complete()));
    }

    /**
     * A job that the check killed at --timeout-s and one whose application master failed read
     * apart, for the nodes they were to check and in the job's own line.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|',
        value =
            {
                "KILLED    | 300 | the check killed job_1_0002 after --timeout-s 300 s"
                    + " | job_1_0002 (32-bit tasks, try 2): KILLED, killed by the check after"
                    + " --timeout-s 300 s",
                "FAILED    |     | job_1_0002 ended FAILED (see its diagnostics)"
                    + " | job_1_0002 (32-bit tasks, try 2): FAILED",
            })
    void
    aKilledJobAndAFailedOneReadApart(String state, Long killedAfter, String why, String summary) {
        ClusterCheckReport.JobRun job = new ClusterCheckReport.JobRun("job_1_0002", 32, 2, state,
            killedAfter == null ? OptionalLong.empty() : OptionalLong.of(killedAfter),
            "Application application_1_0002 failed 1 times due to AM Container exited");
        ClusterCheckReport report = new ClusterCheckReport();
        report.add(job);
        report.add(ClusterCheck.nodeResult("a:1", 32, new HashMap<>(), job));

        assertEquals("Cofferlink cluster check\n"
                + "node  JVM     result\n"
                + "a:1   32-bit  FAIL: no task reported from this NodeManager: " + why + "\n"
                + "Jobs:\n"
                + "  " + summary + "\n"
                + "      Application application_1_0002 failed 1 times due to AM Container exited\n"
                + "Result: a substitution would NOT work on 1 NodeManager: a:1.\n",
            report.toTable());
        ReportSchema.assertValid(report.toJson());
    }

    /**
     * Nodes that passed with a check not tried leave the cluster incomplete: monitoring's
     * unknown, not its ok.
     */
    @Test
    void passingNodesWithACheckNotTriedAreIncomplete() throws TaskResult.Malformed {
        NodeCheckReport notTried = passing();
        NodeReports.add(
            notTried, NodeCheck.WALLET, Status.NOT_TRIED, "the library did not load", "");
        Map<String, List<TaskResult>> lines = new HashMap<>();
        add(lines, TaskResult.fromLine(NodeCheckTask.line("a:1", "a:1", passing()).toString()));
        add(lines, TaskResult.fromLine(NodeCheckTask.line("b:2", "b:2", notTried).toString()));
        ClusterCheckReport report = new ClusterCheckReport();
        for (String node : List.of("a:1", "b:2")) {
            report.add(ClusterCheck.nodeResult(node, 64, lines, SUCCEEDED));
        }

        assertTrue(report.passed());
        assertFalse(report.complete());
        assertEquals(3, CheckExit.of(report.passed(), report.complete()));
        assertTrue(
            report.toTable().endsWith(
                "Result: no NodeManager failed, but not every check ran (see \"not tried\").\n"),
            report.toTable());
        assertTrue(ReportSchema.assertValid(report.toJson())
                       .startsWith("{\"schemaVersion\":1,\"passed\":true,\"complete\":false,"));
    }

    /**
     * The lines as the tasks write them ({@link NodeCheckTask#line} through Hadoop's own text
     * output format) and as the check reads them back from the job's files: a node is judged by
     * the task that ran on it, not by the one meant for it, and a row's tabs and line breaks
     * keep the fields apart.
     */
    @Test
    void resultFilesAreReadByTheNodeEachTaskRanOn(@TempDir java.nio.file.Path temp)
        throws Exception {
        NodeCheckReport healthy = report();
        NodeReports.add(healthy, NodeCheck.WALLET, Status.OK, "client directory /opt/x", "");
        NodeCheckReport broken = report();
        NodeReports.add(broken, NodeCheck.WORK_DIRECTORY, Status.FAIL,
            "/x\tw\nork: not a writable directory",
            "Set -Dcofferlink.workdir=DIR\tto\na directory.");
        NodeReports.add(broken, NodeCheck.WALLET, Status.NOT_TRIED, "the library did not load", "");
        java.nio.file.Path output = Files.createDirectory(temp.resolve("output"));
        ResultFile.write(output.resolve("part-m-00000"), new TaskLine("a:1", "a:1", healthy),
            // The task meant for b:2 ran on a:1.
            new TaskLine("a:1", "b:2", healthy));
        ResultFile.write(output.resolve("part-m-00001"), new TaskLine("c:3", "c:3", broken));
        Files.createFile(output.resolve("_SUCCESS"));

        Map<String, List<TaskResult>> lines = new HashMap<>();
        ClusterCheck.readLines(
            FileSystem.getLocal(new Configuration(false)), new Path(output.toString()), lines);
        ClusterCheckReport report = new ClusterCheckReport();
        for (String node : List.of("a:1", "b:2", "c:3")) {
            report.add(ClusterCheck.nodeResult(node, 64, lines, SUCCEEDED));
        }

        assertEquals("Cofferlink cluster check\n"
                + "node  JVM     result\n"
                + "a:1   64-bit  ok\n"
                + "b:2   64-bit  FAIL: its task ran on a:1 instead, in each attempt\n"
                + "c:3   64-bit  FAIL\n"
                + "    Work directory: fail: /x w ork: not a writable directory\n"
                + "      -> Set -Dcofferlink.workdir=DIR to a directory.\n"
                + "    Wallet: not tried: the library did not load\n"
                + "Result: a substitution would NOT work on 2 NodeManagers: b:2, c:3.\n",
            report.toTable());
        assertEquals(Optional.of(broken.toJson()), report.nodes().get(2).reportJson());
        ReportSchema.assertValid(report.toJson());
        assertTrue(broken.toJson().contains("/x\\tw\\nork"), broken.toJson());
    }

    /** A task's line: the NodeManager it ran on, the one it was meant for, its report. */
    private static final class TaskLine {
        final String ranOn;
        final String meantFor;
        final NodeCheckReport report;

        TaskLine(String ranOn, String meantFor, NodeCheckReport report) {
            this.ranOn = ranOn;
            this.meantFor = meantFor;
            this.report = report;
        }
    }

    /** Writes a result file with the job's output format's own line writer. */
    private static final class ResultFile extends TextOutputFormat<NullWritable, Text> {
        static void write(java.nio.file.Path file, TaskLine... lines) throws IOException {
            try (DataOutputStream out = new DataOutputStream(Files.newOutputStream(file))) {
                LineRecordWriter<NullWritable, Text> writer = new LineRecordWriter<>(out);
                for (TaskLine line : lines) {
                    writer.write(NullWritable.get(),
                        NodeCheckTask.line(line.ranOn, line.meantFor, line.report));
                }
            }
        }
    }

    private static NodeCheckReport report() {
        return NodeReports.of("v", Optional.empty(), Instant.EPOCH, Optional.empty());
    }

    private static NodeCheckReport passing() {
        NodeCheckReport report = report();
        NodeReports.add(report, NodeCheck.WALLET, Status.OK, "client directory /opt/x", "");
        return report;
    }

    private static NodeCheckReport failing() {
        NodeCheckReport report = report();
        NodeReports.add(
            report, NodeCheck.WORK_DIRECTORY, Status.FAIL, "/x, on /x (tmpfs, rw,noexec)", "");
        return report;
    }

    @Test
    void aClusterWithoutNodesDoesNotPass() {
        ClusterCheckReport report = new ClusterCheckReport();

        assertFalse(report.passed());
        assertEquals(1, CheckExit.of(report.passed(), report.complete()));
        assertTrue(report.toTable().endsWith("Result: no running NodeManager was found.\n"));
        ReportSchema.assertValid(report.toJson());
    }

    private static void add(Map<String, List<TaskResult>> lines, TaskResult result) {
        lines.computeIfAbsent(result.ranOn(), node -> new ArrayList<>()).add(result);
    }
}
