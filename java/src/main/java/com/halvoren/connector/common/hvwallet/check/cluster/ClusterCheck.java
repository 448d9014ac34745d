package com.halvoren.connector.common.hvwallet.check.cluster;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;
import java.util.UUID;
import java.util.concurrent.TimeUnit;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FileStatus;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.Path;
import org.apache.hadoop.io.NullWritable;
import org.apache.hadoop.io.Text;
import org.apache.hadoop.mapreduce.Job;
import org.apache.hadoop.mapreduce.JobID;
import org.apache.hadoop.mapreduce.MRJobConfig;
import org.apache.hadoop.mapreduce.TaskCompletionEvent;
import org.apache.hadoop.mapreduce.lib.output.FileOutputFormat;
import org.apache.hadoop.yarn.api.records.ApplicationId;
import org.apache.hadoop.yarn.api.records.NodeReport;
import org.apache.hadoop.yarn.api.records.NodeState;
import org.apache.hadoop.yarn.client.api.YarnClient;
import org.apache.hadoop.yarn.conf.YarnConfiguration;
import org.apache.hadoop.yarn.exceptions.YarnException;

/**
 * Runs the node check on every live NodeManager of a YARN cluster: one MapReduce job (the
 * connector jar is its job jar) with one map per NodeManager, placed on its host; each task runs
 * the check in its own container. A second job runs the tasks in 32-bit JVMs when a 32-bit
 * JAVA_HOME of the nodes is given. A node passes only when a task ran on it and its check
 * passed; a task that landed elsewhere, failed or did not end in time leaves its node failed.
 * Each job is reported with its state and YARN's diagnostics, and whether the check killed it.
 */
final class ClusterCheck {
    /** Where the jobs write their reports (removed afterwards); else the user's home. */
    static final String DIRECTORY = "cofferlink.cluster-check.dir";
    /** The item each task resolves, where one was asked for (--item). */
    static final String ITEM = "cofferlink.cluster-check.item";

    private static final int PLACEMENT_ATTEMPTS = 10;
    private static final long POLL_MILLISECONDS = 500;
    private static final long PROGRESS_MILLISECONDS = 10_000;

    private final YarnConfiguration configuration;
    private final PrintStream progress;

    /**
     * {@code configuration} as the tool got it; its ResourceManager settings are bounded where
     * it leaves them at YARN's (see {@link ResourceManagerConnection}).
     */
    ClusterCheck(Configuration configuration, PrintStream progress) {
        this.configuration = new YarnConfiguration(configuration);
        ResourceManagerConnection.bound(this.configuration);
        this.progress = progress;
    }

    /**
     * Checks every running NodeManager in 64-bit task JVMs and, with {@code i386JavaHome}, in
     * 32-bit ones, resolving {@code item} in each task where one is given; each job gets at
     * most {@code timeoutSeconds}.
     *
     * @throws ResourceManagerConnection.Unreachable where the ResourceManager did not answer
     */
    ClusterCheckReport run(Optional<String> i386JavaHome, Optional<String> item,
        long timeoutSeconds) throws IOException, InterruptedException {
        ClusterCheckReport report = new ClusterCheckReport();
        try (YarnClient yarn = YarnClient.createYarnClient()) {
            yarn.init(ResourceManagerConnection.forFirstContact(configuration));
            yarn.start();
            List<String> nodes = runningNodes(yarn);
            if (nodes.isEmpty()) {
                return report;
            }
            progress.println(
                "Checking " + nodes.size() + " NodeManagers: " + String.join(", ", nodes));
            Configuration jobs = new Configuration(configuration);
            item.ifPresent(name -> jobs.set(ITEM, name));
            checkIn(yarn, report, jobs, nodes, 64, Optional.empty(), timeoutSeconds);
            if (i386JavaHome.isPresent()) {
                checkIn(yarn, report, jobs, nodes, 32, i386JavaHome, timeoutSeconds);
            }
        }
        return report;
    }

    /** The running NodeManagers as host:port (their node IDs), sorted. */
    private List<String> runningNodes(YarnClient yarn) throws IOException {
        progress.println("Asking the ResourceManager at "
            + ResourceManagerConnection.address(configuration) + " for its NodeManagers (retrying "
            + ResourceManagerConnection.maxWait(configuration) + ")");
        try {
            List<String> nodes = new ArrayList<>();
            for (NodeReport node : yarn.getNodeReports(NodeState.RUNNING)) {
                nodes.add(node.getNodeId().toString());
            }
            nodes.sort(null);
            return nodes;
        } catch (IOException e) {
            throw ResourceManagerConnection.failed(configuration, e);
        } catch (YarnException e) {
            throw new IOException("cannot list the NodeManagers: " + e.getMessage(), e);
        }
    }

    private void checkIn(YarnClient yarn, ClusterCheckReport report, Configuration jobs,
        List<String> nodes, int bits, Optional<String> javaHome, long timeoutSeconds)
        throws IOException, InterruptedException {
        Configuration job = new Configuration(jobs);
        job.setBoolean(MRJobConfig.MAP_SPECULATIVE, false);
        job.setInt(MRJobConfig.MAP_MAX_ATTEMPTS, 1);
        job.setInt(MRJobConfig.MR_AM_MAX_ATTEMPTS, 1);
        // A task that cannot start on one node must not cost the other nodes their reports.
        job.setInt(MRJobConfig.MAP_FAILURES_MAX_PERCENT, 100);
        if (javaHome.isPresent()) {
            String environment = job.getTrimmed(MRJobConfig.MAP_ENV, "");
            job.set(MRJobConfig.MAP_ENV,
                (environment.isEmpty() ? "" : environment + ",") + "JAVA_HOME=" + javaHome.get());
        }
        String base = job.getTrimmed(DIRECTORY, "");
        Path output = new Path(base.isEmpty()
                ? new Path(FileSystem.get(job).getHomeDirectory(), ".cofferlink-cluster-check")
                : new Path(base),
            UUID.randomUUID().toString());
        // The directory's own file system, which a URI in the setting may name (file:, say), not
        // the default one.
        FileSystem fileSystem = output.getFileSystem(job);
        // A scheduler may place a map off its host (locality is relaxed when the host is busy):
        // the nodes left without a report of their own get jobs of their own, up to ten times.
        Map<String, ClusterCheckReport.Node> results = new HashMap<>();
        List<String> remaining = nodes;
        try {
            for (int attempt = 1; attempt <= PLACEMENT_ATTEMPTS && !remaining.isEmpty();
                 attempt++) {
                NodeSplits.setNodes(job, remaining);
                Path attemptOutput = new Path(output, Integer.toString(attempt));
                Map<String, List<TaskResult>> lines = new HashMap<>();
                ClusterCheckReport.JobRun run =
                    runJob(yarn, job, bits, attempt, attemptOutput, timeoutSeconds, lines);
                report.add(run);
                List<String> unreached = new ArrayList<>();
                for (String node : remaining) {
                    ClusterCheckReport.Node result = nodeResult(node, bits, lines, run);
                    results.put(node, result);
                    if (result.missing().isPresent() && ranInsteadOn(node, lines).isPresent()) {
                        unreached.add(node);
                    }
                }
                remaining = unreached;
            }
        } finally {
            fileSystem.delete(output, true);
        }
        for (String node : nodes) {
            report.add(results.get(node));
        }
    }

    /**
     * Runs the job, adds its tasks' lines to {@code lines} by the node each ran on, and returns
     * how it ended; a job still running after {@code timeoutSeconds} is killed.
     */
    private ClusterCheckReport.JobRun runJob(YarnClient yarn, Configuration configuration, int bits,
        int attempt, Path output, long timeoutSeconds, Map<String, List<TaskResult>> lines)
        throws IOException, InterruptedException {
        Job job =
            Job.getInstance(configuration, "Cofferlink cluster check, " + bits + "-bit tasks");
        job.setJarByClass(ClusterCheck.class);
        job.setInputFormatClass(NodeSplits.class);
        job.setMapperClass(NodeCheckTask.class);
        job.setNumReduceTasks(0);
        job.setOutputKeyClass(NullWritable.class);
        job.setOutputValueClass(Text.class);
        FileOutputFormat.setOutputPath(job, output);
        try {
            job.submit();
        } catch (ClassNotFoundException e) {
            throw new IOException(e);
        }
        progress.println("Submitted " + job.getJobID() + " (" + bits + "-bit tasks)");
        long start = System.nanoTime();
        long deadline = start + TimeUnit.SECONDS.toNanos(timeoutSeconds);
        long nextProgress = start + TimeUnit.MILLISECONDS.toNanos(PROGRESS_MILLISECONDS);
        boolean killed = false;
        while (!job.isComplete()) {
            long now = System.nanoTime();
            if (now >= deadline) {
                progress.println("  " + job.getJobID() + " still running after " + timeoutSeconds
                    + " s (--timeout-s): killing it");
                job.killJob();
                killed = true;
                break;
            }
            if (now >= nextProgress) {
                progress.println("  " + job.getJobID() + " still running after "
                    + TimeUnit.NANOSECONDS.toSeconds(now - start) + " s");
                nextProgress = now + TimeUnit.MILLISECONDS.toNanos(PROGRESS_MILLISECONDS);
            }
            Thread.sleep(POLL_MILLISECONDS);
        }
        if (!killed && job.isSuccessful()) {
            readLines(output.getFileSystem(configuration), output, lines);
        }
        ClusterCheckReport.JobRun run =
            new ClusterCheckReport.JobRun(job.getJobID().toString(), bits, attempt, state(job),
                killed ? OptionalLong.of(timeoutSeconds) : OptionalLong.empty(),
                diagnostics(yarn, job));
        progress.println("  " + run.summary());
        return run;
    }

    private static String state(Job job) {
        try {
            return job.getJobState().toString();
        } catch (IOException | RuntimeException e) {
            return "UNKNOWN";
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return "UNKNOWN";
        }
    }

    /**
     * What YARN says of the job's application, then what each failed task attempt left: where
     * the application master could not start, the first holds why; where a task failed, the
     * second.
     */
    private static String diagnostics(YarnClient yarn, Job job) {
        List<String> parts = new ArrayList<>();
        JobID id = job.getJobID();
        try {
            String application =
                yarn.getApplicationReport(
                        ApplicationId.newInstance(Long.parseLong(id.getJtIdentifier()), id.getId()))
                    .getDiagnostics();
            if (application != null && !application.isBlank()) {
                parts.add(application.strip());
            }
        } catch (IOException | YarnException | RuntimeException e) {
            parts.add("(YARN's diagnostics could not be read: " + e + ")");
        }
        try {
            for (TaskCompletionEvent event : job.getTaskCompletionEvents(0, 100)) {
                if (event.getStatus() == TaskCompletionEvent.Status.SUCCEEDED) {
                    continue;
                }
                String[] task = job.getTaskDiagnostics(event.getTaskAttemptId());
                parts.add(event.getTaskAttemptId() + " " + event.getStatus()
                    + (task == null || task.length == 0 ? ""
                                                        : ": " + String.join("; ", task).strip()));
            }
        } catch (IOException | RuntimeException e) {
            parts.add("(the tasks' diagnostics could not be read: " + e + ")");
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        return String.join("\n", parts);
    }

    /**
     * Adds the results in the job's result files in {@code output} (as {@link NodeCheckTask}
     * wrote them) to {@code lines}, by the node each task ran on.
     *
     * @throws IOException naming the file and line, where a line is not a task's result
     */
    static void readLines(FileSystem fileSystem, Path output, Map<String, List<TaskResult>> lines)
        throws IOException {
        for (FileStatus part : fileSystem.listStatus(output)) {
            if (!part.getPath().getName().startsWith("part-")) {
                continue;
            }
            try (BufferedReader reader = new BufferedReader(new InputStreamReader(
                     fileSystem.open(part.getPath()), StandardCharsets.UTF_8))) {
                int number = 0;
                for (String line = reader.readLine(); line != null; line = reader.readLine()) {
                    number++;
                    TaskResult result;
                    try {
                        result = TaskResult.fromLine(line);
                    } catch (TaskResult.Malformed e) {
                        throw new IOException("line " + number + " of " + part.getPath()
                                + " is not a task's result: " + e.getMessage(),
                            e);
                    }
                    lines.computeIfAbsent(result.ranOn(), node -> new ArrayList<>()).add(result);
                }
            }
        }
    }

    /** The NodeManager that a task meant for {@code node} ran on instead of it, if one did. */
    private static Optional<String> ranInsteadOn(String node, Map<String, List<TaskResult>> lines) {
        for (Map.Entry<String, List<TaskResult>> ranOn : lines.entrySet()) {
            if (ranOn.getKey().equals(node)) {
                continue;
            }
            for (TaskResult result : ranOn.getValue()) {
                if (result.meantFor().equals(node)) {
                    return Optional.of(result.ranOn());
                }
            }
        }
        return Optional.empty();
    }

    /** The node's result from the lines of the tasks that ran on it, in the job {@code run}. */
    static ClusterCheckReport.Node nodeResult(
        String node, int bits, Map<String, List<TaskResult>> lines, ClusterCheckReport.JobRun run) {
        List<TaskResult> ran = lines.getOrDefault(node, List.of());
        if (ran.isEmpty()) {
            Optional<String> instead = ranInsteadOn(node, lines);
            if (instead.isPresent()) {
                return ClusterCheckReport.Node.missing(
                    node, bits, "its task ran on " + instead.get() + " instead, in each attempt");
            }
            return ClusterCheckReport.Node.missing(
                node, bits, "no task reported from this NodeManager: " + run.why());
        }
        TaskResult result = ran.get(0);
        return ClusterCheckReport.Node.reported(
            node, bits, result.passed(), result.problems(), result.reportJson());
    }
}
