package com.example.consumer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.mapreduce.Job;
import org.apache.hadoop.mapreduce.MRJobConfig;
import org.apache.hadoop.mapreduce.TaskCompletionEvent;
import org.apache.hadoop.mapreduce.v2.MiniMRYarnCluster;
import org.apache.hadoop.yarn.conf.YarnConfiguration;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The job on a YARN mini cluster, as a connector developer tests a job of their own: one
 * NodeManager, whose containers are processes of the test's user. The mini cluster makes its
 * directories with mode 0777, and the loader refuses to copy the library below them, so the
 * tasks get a work directory that the test makes, through their JVM options, as
 * docs/writing-a-job.md gives it.
 *
 * <p>Two system properties describe the wallet the tasks meet: {@code consumer.expected.output}
 * names the file whose text each map task's output must be (the SHA-256 of each credential, see
 * {@link WalletMapper}), and {@code consumer.container.environment} is the environment every
 * container gets, as a node's administrator gives it ({@code yarn.nodemanager.admin-env}).
 */
class WalletJobOnMiniClusterTest {
    /** The memory of the NodeManager: the application master and two map tasks at once. */
    private static final int NODE_MEMORY_MB = 1024;
    private static final int AM_MEMORY_MB = 384;
    private static final int MAP_MEMORY_MB = 256;

    @TempDir static Path temporary;
    private static MiniMRYarnCluster cluster;

    @BeforeAll
    static void startCluster() {
        Configuration configuration = new YarnConfiguration();
        configuration.set("hadoop.tmp.dir", temporary.resolve("hadoop").toString());
        configuration.setInt(YarnConfiguration.NM_PMEM_MB, NODE_MEMORY_MB);
        configuration.setInt(YarnConfiguration.RM_SCHEDULER_MINIMUM_ALLOCATION_MB, 128);
        configuration.setBoolean(YarnConfiguration.NM_VMEM_CHECK_ENABLED, false);
        String environment = System.getProperty("consumer.container.environment", "");
        if (!environment.isEmpty()) {
            configuration.set(YarnConfiguration.NM_ADMIN_USER_ENV, environment);
        }
        configuration.setInt(YarnConfiguration.RM_NM_HEARTBEAT_INTERVAL_MS, 100);
        configuration.setInt(MRJobConfig.MR_AM_TO_RM_HEARTBEAT_INTERVAL_MS, 100);
        configuration.setInt(MRJobConfig.MR_AM_VMEM_MB, AM_MEMORY_MB);
        configuration.set(MRJobConfig.MR_AM_COMMAND_OPTS, "-Xmx256m");
        configuration.setInt(MRJobConfig.MAP_MEMORY_MB, MAP_MEMORY_MB);
        cluster = new MiniMRYarnCluster("cofferlink-consumer", 1);
        cluster.init(configuration);
        cluster.start();
    }

    @AfterAll
    static void stopCluster() {
        if (cluster != null) {
            cluster.stop();
        }
    }

    @Test
    void everyTaskSubstitutesInTheWorkDirectoryTheTestGivesIt() throws Exception {
        Path workDirectory = Files.createTempDirectory(temporary, "cofferlink-work");
        Configuration configuration = new Configuration(cluster.getConfig());
        configuration.set(MRJobConfig.MAP_JAVA_OPTS, "-Dcofferlink.workdir=" + workDirectory);
        configuration.set(MRJobConfig.REDUCE_JAVA_OPTS, "-Dcofferlink.workdir=" + workDirectory);
        Path output = temporary.resolve("substituted");
        Job job = WalletJob.job(configuration, input("two-maps", 2), hadoopPath(output));

        boolean succeeded = job.waitForCompletion(false);
        assertTrue(succeeded, succeeded ? "" : "the job failed: " + failures(job));
        String expected = Files.readString(Path.of(System.getProperty("consumer.expected.output")));
        List<Path> parts;
        try (Stream<Path> files = Files.list(output)) {
            parts = files.filter(file -> file.getFileName().toString().startsWith("part-m-"))
                        .sorted()
                        .toList();
        }
        assertEquals(2, parts.size(), () -> "one output per map task: " + parts);
        for (Path part : parts) {
            assertEquals(expected, Files.readString(part), part.getFileName().toString());
        }
    }

    @Test
    void withoutItTheLoaderRefusesTheClustersDirectories() throws Exception {
        Configuration configuration = new Configuration(cluster.getConfig());
        configuration.setInt(MRJobConfig.MAP_MAX_ATTEMPTS, 1);
        Job job = WalletJob.job(
            configuration, input("one-map", 1), hadoopPath(temporary.resolve("refused")));

        assertFalse(job.waitForCompletion(false), "the job ran in the mini cluster's directories");
        String failures = failures(job);
        assertTrue(failures.contains("(from java.io.tmpdir) is not safe to load the Cofferlink"
                       + " native library from: ")
                && failures.contains(
                    ", mode 0777) can be written by its group or others and has no sticky bit"),
            failures);
    }

    /** An input directory of {@code files} one-line files: one map task each. */
    private static org.apache.hadoop.fs.Path input(String name, int files) throws IOException {
        Path directory = Files.createDirectories(temporary.resolve(name));
        for (int file = 0; file < files; file++) {
            Files.writeString(directory.resolve("lines-" + file), "one line, one map task\n");
        }
        return hadoopPath(directory);
    }

    private static org.apache.hadoop.fs.Path hadoopPath(Path path) {
        return new org.apache.hadoop.fs.Path(path.toUri());
    }

    /** The diagnostics of each failed task attempt of the job. */
    private static String failures(Job job) throws IOException, InterruptedException {
        StringBuilder failures = new StringBuilder();
        for (TaskCompletionEvent event : job.getTaskCompletionEvents(0, 100)) {
            // A task's last failed attempt is TIPFAILED, the earlier ones FAILED.
            if (event.getStatus() == TaskCompletionEvent.Status.FAILED
                || event.getStatus() == TaskCompletionEvent.Status.TIPFAILED) {
                failures.append(event.getTaskAttemptId()).append(":\n");
                for (String diagnostic : job.getTaskDiagnostics(event.getTaskAttemptId())) {
                    failures.append(diagnostic).append('\n');
                }
            }
        }
        return failures.length() == 0 ? "no task failed" : failures.toString();
    }
}
