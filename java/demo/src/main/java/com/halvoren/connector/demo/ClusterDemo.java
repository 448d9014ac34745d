package com.halvoren.connector.demo;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.common.hvwallet.LoadedLibrary;
import com.halvoren.connector.halvoren.utils.HalvorenPlugInConfiguration;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.EnumMap;
import java.util.EnumSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Optional;
import java.util.Set;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.function.ToLongFunction;
import java.util.logging.LogManager;
import java.util.stream.Stream;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.LocatedFileStatus;
import org.apache.hadoop.fs.RemoteIterator;
import org.apache.hadoop.mapreduce.Job;
import org.apache.hadoop.mapreduce.MRJobConfig;
import org.apache.hadoop.util.VersionInfo;
import org.apache.hadoop.yarn.api.records.ApplicationId;
import org.apache.hadoop.yarn.api.records.ApplicationReport;
import org.apache.hadoop.yarn.api.records.YarnApplicationState;
import org.apache.hadoop.yarn.client.api.YarnClient;

/**
 * The connector's job on a YARN mini cluster, started by scripts/demo and by
 * tests/yarn/check_yarn.sh inside private mount, network and UTS namespaces that hold a stand-in
 * wallet installation. The map tasks load the library from the connector jar in their own
 * container JVMs (a 64-bit and a 32-bit one) and substitute on their own configuration; the
 * driver records where each ran, what it read and what the disk scan found in the cluster's
 * files (a {@link RunRecord}), for the tests that judge the run after it. With --checks it also
 * shows where secrets land when the client substitutes before it submits, how a task on a node
 * without the wallet installation fails, and how the cluster check ends a job that cannot end in
 * time. Prints each step and what it showed.
 */
final class ClusterDemo {
    static final String NOT_INSTALLED = "The Halvoren Wallet software is not installed";
    /**
     * The killed cluster check's --timeout-s: long enough for its tasks to have started on a
     * machine of two processors, short beside the run.
     */
    static final long KILLED_CHECK_TIMEOUT_SECONDS = 10;
    /** How long YARN may take to settle the killed job and end its containers. */
    private static final long SETTLE_SECONDS = 30;

    private final DemoOptions options;
    private final PrintStream out;
    private final StepClock steps;
    private final RunRecord record;
    private final SecretMask mask = SecretMask.withNewKey();
    private final long clientPid = ProcessHandle.current().pid();
    /** The JDBC URLs of the demo's settings, which every job of the run carries. */
    private final Map<ConnectorSetting, String> urls = new EnumMap<>(ConnectorSetting.class);
    /** The credentials of the demo's settings: wallet macros. */
    private final Map<ConnectorSetting, String> macros = new EnumMap<>(ConnectorSetting.class);
    private final List<byte[]> secrets = new ArrayList<>();
    private final List<String> figures = new ArrayList<>();
    private ReadmeCommands readmeCommands;

    private ClusterDemo(DemoOptions options, PrintStream out, RunRecord record) {
        this.options = options;
        this.out = out;
        this.steps = new StepClock(out);
        this.record = record;
        Demo.configuredSettings().forEach(
            (setting, value) -> (setting.isCredential() ? macros : urls).put(setting, value));
    }

    static int run(DemoOptions options, PrintStream out) throws Exception {
        List<String> tags = new ArrayList<>(List.of(RunRecord.TASKS));
        if (options.checks()) {
            tags.add(RunRecord.CHECKS);
        }
        if (options.readmeCommands() != null) {
            tags.add(RunRecord.README);
        }
        return new ClusterDemo(options, out, RunRecord.create(options.record(), tags)).run();
    }

    private int run() throws Exception {
        options.earlierSteps().forEach(steps::addEarlier);
        Path work = options.work();
        // Hadoop's web applications warn through java.util.logging on standard error.
        LogManager.getLogManager().reset();

        steps.time("Load the library in the client (Cofferlink.load(), from the connector jar)",
            Cofferlink::load);
        LoadedLibrary library = Cofferlink.loaded().orElseThrow();
        out.println(
            "  JDK " + System.getProperty("java.home") + " " + System.getProperty("java.version"));
        out.println("  Hadoop " + VersionInfo.getVersion() + "; Cofferlink library "
            + library.version() + " (" + library.file().getFileName() + ")");
        steps.time("Substitute in the client on a scratch job (the values to compare)", () -> {
            substituteOnScratchJob();
            return null;
        });
        DiskScan scan = new DiskScan(options.scanRoots(), secrets);

        Cluster cluster = steps.time("Start the YARN mini cluster (" + Cluster.NODE_MANAGERS
                + " NodeManagers, loopback only)",
            () -> Cluster.start(work, "HVWALLET_STANDIN_STORE=" + options.walletStore()));
        RunRecord.Part clusterPart = record.part("cluster");
        for (int node = 0; node < Cluster.NODE_MANAGERS; node++) {
            clusterPart.fact("node." + node, cluster.nodeId(node));
        }
        clusterPart.fact("nodeManagers", Cluster.NODE_MANAGERS)
            .fact("clientPid", clientPid)
            .fact("nodeManagersOwnTheirDirectories", cluster.nodeManagersOwnTheirDirectories())
            .fact("nodeManagerUid", Cluster.NODE_MANAGER_UID)
            .fact("user", System.getProperty("user.name"));
        try {
            Configuration clusterConfiguration = cluster.clientConfiguration();
            DemoJob first = tasksSubstitute(clusterConfiguration, scan,
                DemoJob.Spec.substituting("x86-64", 4, null, true, true), 64);
            if (options.checks()) {
                linuxContainerExecutorLayout(cluster);
            }
            tasksSubstitute(clusterConfiguration, scan,
                DemoJob.Spec.substituting(
                    "i386", 4, "JAVA_HOME=" + options.i386JavaHome(), true, true),
                32);
            if (options.checks()) {
                libjars(clusterConfiguration);
                if (options.readmeCommands() != null) {
                    readmeNodeCheck(cluster);
                }
                clusterCheck(cluster);
                killedClusterCheck(cluster);
                clientSubstitutes(clusterConfiguration, scan);
                bareNode(clusterConfiguration);
            }
            showMissingItem();
            showPublishedConfiguration(first);
        } finally {
            // No orderly stop: the NodeManagers would wait for applications whose containers
            // have ended. The driver is the first process of its own PID namespace; when it
            // exits, the kernel ends every process of the cluster with it.
            secrets.forEach(secret -> Arrays.fill(secret, (byte) 0));
        }

        out.println();
        out.println(
            "The first load-and-substitute in a fresh container JVM, beside that JVM's start");
        out.println("(from its launch to the mapper's setup), and its share of it:");
        figures.forEach(out::println);
        out.println();
        steps.print();
        return 0;
    }

    /**
     * The client's own substitution: the values every task must read, and the disk test's needles.
     */
    private void substituteOnScratchJob() throws IOException, ConnectorException {
        Job scratch = substitutedScratchJob();
        out.printf(Locale.ROOT, "  %-17s %-26s %s%n", "setting", "before", "after (masked)");
        RunRecord.Part client = record.part("client");
        for (ConnectorSetting credential : ConnectorSetting.CREDENTIALS) {
            byte[] value = credential.read(scratch);
            client.fact(credential.name(), mask.mask(value));
            out.printf(Locale.ROOT, "  %-17s %-26s %s%n", credential.label(),
                macros.get(credential), mask.mask(value));
            if (!ConnectorSetting.holdsMacro(value)) {
                secrets.add(value);
            }
        }
        client.fact("replaced", secrets.size());
    }

    /** A job of the client's own, never submitted, with the demo's JDBC URLs. */
    private Job scratchJob() throws IOException {
        Job scratch = Job.getInstance(new Configuration(false));
        urls.forEach((url, value) -> url.write(scratch, value));
        return scratch;
    }

    /** A scratch job with the demo's macros, substituted in the client. */
    private Job substitutedScratchJob() throws IOException, ConnectorException {
        Job scratch = scratchJob();
        macros.forEach((credential, macro) -> credential.write(scratch, macro));
        Cofferlink.substitute(scratch);
        return scratch;
    }

    private DemoJob tasksSubstitute(Configuration clusterConfiguration, DiskScan scan,
        DemoJob.Spec spec, int bits) throws Exception {
        DemoJob job = DemoJob.create(clusterConfiguration, options.work(), spec, withUrls(macros),
            mask, options.barrierTimeoutMilliseconds());
        String what = "the " + spec.name() + " job (" + spec.maps() + " maps in " + bits
            + "-bit JVMs, the tasks substitute)";
        RunRecord.Part part = record.part("jobs/" + spec.name());
        DiskScan.WhileRunning scanning = scan.startWhileRunning();
        boolean ended;
        Set<String> whileRunning;
        try {
            ended = steps.time("Run " + what, () -> job.run(options.jobTimeoutSeconds()));
        } finally {
            whileRunning = scanning.stop();
        }
        out.println("  the disk scan went " + scanning.passes() + " times over the cluster's"
            + " files while the job ran");
        part.lines("scan-while-running.txt", whileRunning);
        if (!recordEnd(part, job, ended)) {
            return job;
        }
        List<String> lines = job.outputLines();
        part.lines("tasks.txt", lines);
        List<TaskReport> reports = TaskReport.parseAll(lines);
        printTasks(reports);
        part.lines("scan-after.txt", scan.scan());
        recordFigures(spec.name(), reports);
        return job;
    }

    /**
     * Records how the job ended, with Hadoop's diagnostics where it failed; true when it
     * succeeded.
     */
    private boolean recordEnd(RunRecord.Part part, DemoJob job, boolean ended)
        throws IOException, InterruptedException {
        part.fact("timeoutSeconds", options.jobTimeoutSeconds()).fact("ended", ended);
        boolean succeeded = ended && job.job().isSuccessful();
        part.fact("succeeded", succeeded);
        if (ended && !succeeded) {
            part.text("diagnostics.txt", job.diagnostics());
        }
        return succeeded;
    }

    /** Two lines a task, each within 120 columns. */
    private void printTasks(List<TaskReport> reports) {
        for (TaskReport report : reports) {
            out.printf(Locale.ROOT, "  %s  %s  node %s  pid %d%n", report.attempt(),
                report.container(), report.node(), report.pid());
            out.printf(Locale.ROOT,
                "    %d-bit  %s  JVM start %s  load %s  substitute %s  GC within %s%n",
                report.bits(), report.library(),
                StepClock.milliseconds(report.jvmStartNanoseconds()),
                StepClock.milliseconds(report.loadNanoseconds()),
                StepClock.milliseconds(report.substituteNanoseconds()),
                StepClock.milliseconds(report.collectionNanoseconds()));
        }
    }

    private void recordFigures(String name, List<TaskReport> reports) {
        if (reports.isEmpty()) {
            return;
        }
        long[] work =
            reports.stream().mapToLong(TaskReport::loadAndSubstituteNanoseconds).sorted().toArray();
        long[] start =
            reports.stream().mapToLong(TaskReport::jvmStartNanoseconds).sorted().toArray();
        double[] share = shares(reports, TaskReport::loadAndSubstituteNanoseconds);
        double[] ownShare =
            shares(reports, TaskReport::loadAndSubstituteWithoutCollectionNanoseconds);
        long collected =
            reports.stream().filter(report -> report.collectionNanoseconds() > 0).count();
        figures.add(String.format(Locale.ROOT,
            "  %-7s load-and-substitute median %s, max %s; JVM start median %s, max %s%n"
                + "  %-7s share median %.2f%%, max %.2f%% (%d tasks)%n"
                + "  %-7s without the collector's pauses within them (in %d of the tasks): share"
                + " median %.2f%%, max %.2f%%",
            name, StepClock.milliseconds(median(work)),
            StepClock.milliseconds(work[work.length - 1]), StepClock.milliseconds(median(start)),
            StepClock.milliseconds(start[start.length - 1]), "", median(share),
            share[share.length - 1], reports.size(), "", collected, median(ownShare),
            ownShare[ownShare.length - 1]));
    }

    /** Each task's time of {@code part} as a share of its JVM's start, in percent, sorted. */
    private static double[] shares(List<TaskReport> reports, ToLongFunction<TaskReport> part) {
        return reports.stream()
            .mapToDouble(report -> 100.0 * part.applyAsLong(report) / report.jvmStartNanoseconds())
            .sorted()
            .toArray();
    }

    /** The median of sorted values: of an even count, the mean of the middle two. */
    static double median(double[] sorted) {
        int middle = sorted.length / 2;
        return sorted.length % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }

    private static long median(long[] sorted) {
        int middle = sorted.length / 2;
        return sorted.length % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }

    /**
     * Jobs submitted as users submit them: a client JVM of their own without the connector on its
     * class path, a job jar without the connector, and the connector jar through -libjars; one
     * job of 64-bit tasks and one of 32-bit tasks.
     */
    private void libjars(Configuration clusterConfiguration) throws Exception {
        LibjarsSubmission submission =
            LibjarsSubmission.prepare(clusterConfiguration, options.work(), mask);
        out.println("  the job jar " + submission.jobJar().getFileName()
            + " (the driver's classes, no connector) and -libjars "
            + submission.connectorJar().getFileName());
        for (int bits : new int[] {64, 32}) {
            String name = bits == 64 ? "libjars-x86-64" : "libjars-i386";
            String environment = bits == 64 ? null : "JAVA_HOME=" + this.options.i386JavaHome();
            // Both values of mapreduce.client.libjars.wildcard, which docs/writing-a-job.md
            // describes: by default (true) the job names the staging directory's libjars folder on
            // HDFS as one resource (".../libjars/*"), which each NodeManager localises whole; false
            // names each jar. (On a local file system the folder came as an empty directory.)
            String wildcard = bits == 64 ? "true" : "false";
            List<String> options = List.of("mapreduce.client.libjars.wildcard=" + wildcard);
            String what = "the " + name + " job (2 maps in " + bits
                + "-bit JVMs, -libjars through ToolRunner, wildcard " + wildcard + ")";
            LibjarsSubmission.Outcome outcome = steps.time("Run " + what,
                ()
                    -> submission.submit(name, 2, environment, withUrls(macros), options,
                        this.options.jobTimeoutSeconds()));
            RunRecord.Part part = record.part("libjars/" + name);
            part.fact("wildcard", wildcard).fact("status", outcome.status());
            part.text("output.txt", outcome.output());
            if (outcome.status() != 0) {
                continue;
            }
            List<String> lines = DemoJob.outputLines(outcome.jobOutput());
            part.lines("tasks.txt", lines);
            printTasks(TaskReport.parseAll(lines));
        }
    }

    /**
     * The NodeManagers' directories as the LinuxContainerExecutor lays them out, which the
     * cluster suite (run as root) has: {@code <local>} and {@code <local>/usercache} of the
     * NodeManagers' user (0755), {@code usercache/<user>} of the tasks' user, where a job ran.
     */
    private void linuxContainerExecutorLayout(Cluster cluster) throws IOException {
        List<String> owned = new ArrayList<>();
        List<String> taskUser = new ArrayList<>();
        String user = System.getProperty("user.name");
        for (Path local : cluster.localDirectories()) {
            for (Path directory : List.of(local, local.resolve("usercache"))) {
                owned.add(directory + "\t" + uid(directory) + "\t"
                    + PosixFilePermissions.toString(Files.getPosixFilePermissions(directory)));
            }
            Path tasks = local.resolve("usercache").resolve(user);
            if (Files.isDirectory(tasks, LinkOption.NOFOLLOW_LINKS)) {
                taskUser.add(tasks + "\t" + uid(tasks));
            }
        }
        // A line each: the path, its owner's uid and (the NodeManagers' own) its mode, by tabs.
        record.part("node-manager-layout")
            .lines("node-managers.txt", owned)
            .lines("task-user.txt", taskUser);
    }

    private static int uid(Path file) throws IOException {
        return (Integer) Files.getAttribute(file, "unix:uid", LinkOption.NOFOLLOW_LINKS);
    }

    /**
     * The connector jar's cluster check on this healthy cluster, in 64- and 32-bit task JVMs, as
     * one JSON document: every NodeManager passes in both.
     */
    private void clusterCheck(Cluster cluster) throws Exception {
        RunRecord.Part part = record.part("cluster-check");
        if (options.readmeCommands() == null) {
            ClusterCheckRun check = ClusterCheckRun.prepare(
                cluster.clientConfiguration(), options.work(), "cluster-check");
            String what = "the cluster check (--cluster --json --i386, 64- and 32-bit tasks)";
            ClusterCheckRun.Outcome outcome = steps.time("Run " + what,
                ()
                    -> check.run(List.of("--json", "--i386", options.i386JavaHome().toString()),
                        options.jobTimeoutSeconds()));
            part.fact("what", what).fact("status", outcome.status());
            part.text("report.json", outcome.output().trim())
                .text("progress.txt", outcome.errors())
                .text("hadoop.log", outcome.log());
        } else {
            ReadmeCommands readme = readmeCommands(cluster);
            String what = "the documented cluster check";
            ReadmeCommands.Outcome outcome = steps.time("Run " + what + " (hadoop jar … --cluster)",
                () -> readme.run("cluster-check", 2 * options.jobTimeoutSeconds()));
            // Progress goes to standard error, which the block's output holds too.
            String json = outcome.output()
                              .lines()
                              .filter(line -> line.startsWith("{"))
                              .reduce("", (first, second) -> second);
            part.fact("what", what).fact("status", outcome.status());
            part.text("report.json", json).text("progress.txt", outcome.output());
        }
    }

    /**
     * The cluster check on a job that cannot end in time: each of its tasks starts a "JVM" that
     * waits until the driver releases it (bounded), so the check must kill the job at its
     * --timeout-s. Records what the check reported and what YARN says of the job afterwards.
     */
    private void killedClusterCheck(Cluster cluster) throws Exception {
        Path blocked = Files.createDirectories(options.work().resolve("blocked-tasks"));
        Path jdk = blockingJdk(blocked);
        ClusterCheckRun check = ClusterCheckRun.prepare(
            cluster.clientConfiguration(), options.work(), "killed-cluster-check");
        String what = "the cluster check on a job whose tasks cannot end (--timeout-s "
            + KILLED_CHECK_TIMEOUT_SECONDS + ")";
        RunRecord.Part part = record.part("killed-cluster-check")
                                  .fact("timeoutSeconds", KILLED_CHECK_TIMEOUT_SECONDS);
        try {
            ClusterCheckRun.Outcome outcome = steps.time("Run " + what,
                ()
                    -> check.run(List.of("--json", "--timeout-s",
                                     Long.toString(KILLED_CHECK_TIMEOUT_SECONDS), "-D",
                                     MRJobConfig.MAP_ENV + "=JAVA_HOME=" + jdk),
                        options.jobTimeoutSeconds()));
            part.fact("status", outcome.status());
            part.text("report.json", outcome.output().trim())
                .text("progress.txt", outcome.errors());
            outcome.errors()
                .lines()
                .filter(line -> line.contains("killed by the check"))
                .forEach(line -> TextWrap.print(out, "  ", "    ", line.trim()));
            Optional<String> job = outcome.errors()
                                       .lines()
                                       .filter(line -> line.startsWith("Submitted job_"))
                                       .map(line -> line.split(" ")[1])
                                       .findFirst();
            if (job.isPresent()) {
                recordYarnsView(cluster, part, job.get(), blocked);
            }
        } finally {
            // Whatever the check did, no task waits on after the run.
            Files.write(blocked.resolve("release"), new byte[0]);
        }
    }

    /**
     * What YARN says of the killed job once it settled (waited for, bounded): the application's
     * state and final status, its containers not yet complete, and the blocked tasks' processes
     * still alive.
     */
    private void recordYarnsView(Cluster cluster, RunRecord.Part part, String job, Path blocked)
        throws Exception {
        String[] fields = job.split("_");
        ApplicationId application =
            ApplicationId.newInstance(Long.parseLong(fields[1]), Integer.parseInt(fields[2]));
        try (YarnClient yarn = YarnClient.createYarnClient()) {
            yarn.init(cluster.clientConfiguration());
            yarn.start();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(SETTLE_SECONDS);
            ApplicationReport report = yarn.getApplicationReport(application);
            List<String> running = cluster.containersNotComplete(application);
            List<Long> alive = aliveBlockedTasks(blocked);
            while ((!settled(report) || !running.isEmpty() || !alive.isEmpty())
                && System.nanoTime() < deadline) {
                Thread.sleep(100);
                report = yarn.getApplicationReport(application);
                running = cluster.containersNotComplete(application);
                alive = aliveBlockedTasks(blocked);
            }
            part.fact("job", job)
                .fact("yarnState", report.getYarnApplicationState())
                .fact("finalStatus", report.getFinalApplicationStatus())
                .fact("settleSeconds", SETTLE_SECONDS)
                .fact("blockedTasksStarted", startedBlockedTasks(blocked).size())
                .lines("containers-not-complete.txt", running)
                .lines("blocked-tasks-alive.txt", alive.stream().map(String::valueOf).toList());
            out.println("  YARN: " + report.getYarnApplicationState() + ", final status "
                + report.getFinalApplicationStatus() + "; " + startedBlockedTasks(blocked).size()
                + " blocked tasks had started, " + alive.size() + " still alive");
        }
    }

    private static boolean settled(ApplicationReport report) {
        return EnumSet
            .of(YarnApplicationState.FINISHED, YarnApplicationState.KILLED,
                YarnApplicationState.FAILED)
            .contains(report.getYarnApplicationState());
    }

    /** The processes of the blocked tasks that have started, by the files they left. */
    private static List<Long> startedBlockedTasks(Path blocked) throws IOException {
        try (Stream<Path> files = Files.list(blocked)) {
            return files.map(file -> file.getFileName().toString())
                .filter(name -> name.startsWith("started-"))
                .map(name -> Long.parseLong(name.substring("started-".length())))
                .sorted()
                .toList();
        }
    }

    /**
     * The blocked tasks' processes that still run. A killed task whose parent went first is the
     * child of this driver (the first process of the PID namespace), which never reaps it: it
     * stays a zombie, ended but still listed.
     */
    private static List<Long> aliveBlockedTasks(Path blocked) throws IOException {
        List<Long> alive = new ArrayList<>();
        for (long pid : startedBlockedTasks(blocked)) {
            String stat;
            try {
                stat = Files.readString(Path.of("/proc", Long.toString(pid), "stat"));
            } catch (IOException e) {
                continue;
            }
            // The state follows the command's name, which ends with the last ")".
            if (stat.charAt(stat.lastIndexOf(')') + 2) != 'Z') {
                alive.add(pid);
            }
        }
        return alive;
    }

    /**
     * A JDK whose java stands for a task that cannot end in time: it leaves a file named by its
     * process and waits until the driver releases it (at most two minutes), then fails.
     */
    private static Path blockingJdk(Path blocked) throws IOException {
        Path jdk = blocked.resolve("jdk");
        Path java = jdk.resolve("bin/java");
        Files.createDirectories(java.getParent());
        Files.writeString(java,
            "#!/bin/sh\n"
                + ": >\"" + blocked + "/started-$$\"\n"
                + "waited=0\n"
                + "while [ ! -e \"" + blocked + "/release\" ] && [ $waited -lt 1200 ]; do\n"
                + "    sleep 0.1\n"
                + "    waited=$((waited + 1))\n"
                + "done\n"
                + "exit 1\n");
        Files.setPosixFilePermissions(java, PosixFilePermissions.fromString("rwxr-xr-x"));
        return jdk;
    }

    /**
     * The documented node check (`java -jar …`) on this node: with the stand-in `hadoop` on PATH it
     * finds Hadoop's classes through `hadoop classpath`, so every row runs, the wallet's too.
     */
    private void readmeNodeCheck(Cluster cluster) throws Exception {
        ReadmeCommands readme = readmeCommands(cluster);
        ReadmeCommands.Outcome outcome = steps.time("Run the documented node check (java -jar …)",
            () -> readme.run("node-check", options.jobTimeoutSeconds()));
        // The block's second command prints the JSON report, one line.
        record.part("readme-node-check")
            .fact("status", outcome.status())
            .text("output.txt", outcome.output())
            .text("report.json",
                outcome.output()
                    .lines()
                    .filter(line -> line.startsWith("{"))
                    .reduce("", (first, second) -> second));
    }

    private ReadmeCommands readmeCommands(Cluster cluster) throws Exception {
        if (readmeCommands == null) {
            readmeCommands =
                ReadmeCommands.prepare(options.readmeCommands(), cluster.clientConfiguration(),
                    options.work(), "HVWALLET_STANDIN_STORE=" + options.walletStore());
        }
        return readmeCommands;
    }

    /** The wrong way, shown: the client substitutes and submits the secrets with the job. */
    private void clientSubstitutes(Configuration clusterConfiguration, DiskScan scan)
        throws Exception {
        Map<ConnectorSetting, String> substituted = new EnumMap<>(ConnectorSetting.class);
        Job scratch = substitutedScratchJob();
        for (ConnectorSetting credential : ConnectorSetting.CREDENTIALS) {
            substituted.put(
                credential, new String(credential.read(scratch), StandardCharsets.UTF_8));
        }
        DemoJob job = DemoJob.create(clusterConfiguration, options.work(),
            DemoJob.Spec.substituting("client-substituted", 1, null, false, false),
            withUrls(substituted), mask, options.barrierTimeoutMilliseconds());
        String what = "the client-substituted job (the client substitutes, then submits)";
        boolean ended = steps.time("Run " + what, () -> job.run(options.jobTimeoutSeconds()));
        RunRecord.Part part = record.part("jobs/client-substituted");
        recordEnd(part, job, ended);
        Set<String> findings = scan.scan();
        // The staging directory is on HDFS, whose block files the disk scan sees without names.
        String staging = clusterConfiguration.get(MRJobConfig.MR_AM_STAGING_DIR);
        findings.addAll(scan.scan(
            FileSystem.get(clusterConfiguration), new org.apache.hadoop.fs.Path(staging)));
        out.println("  where the secrets landed:");
        Map<String, List<String>> byFile = new TreeMap<>();
        for (String finding : findings) {
            int colon = finding.indexOf(": ");
            byFile.computeIfAbsent(finding.substring(0, colon), file -> new ArrayList<>())
                .add(finding.substring(colon + 2));
        }
        // Each file on its own lines, what it holds under it: the container paths are long.
        byFile.forEach((file, values) -> {
            TextWrap.print(out, "    ", "      ",
                file.startsWith("/") ? options.work().relativize(Path.of(file)).toString() : file);
            TextWrap.print(out, "      holds ", "        ", String.join(", ", values));
        });
        part.lines("scan-after.txt", findings);
    }

    /** A task on a node without the wallet installation fails with the library's message. */
    private void bareNode(Configuration clusterConfiguration) throws Exception {
        Path jdk = bareNodeJdk();
        DemoJob job = DemoJob.create(clusterConfiguration, options.work(),
            DemoJob.Spec.substituting("bare-node", 1, "JAVA_HOME=" + jdk, true, false),
            withUrls(macros), mask, options.barrierTimeoutMilliseconds());
        String what = "the bare-node job (its task's node has no wallet installation)";
        boolean ended = steps.time("Run " + what, () -> job.run(options.jobTimeoutSeconds()));
        RunRecord.Part part = record.part("jobs/bare-node");
        recordEnd(part, job, ended);
        if (!ended) {
            return;
        }
        String diagnostics = job.diagnostics();
        part.text("diagnostics.txt", diagnostics);
        String application = job.applicationId();
        List<Path> logs;
        try (Stream<Path> files = Files.walk(options.work())) {
            logs = files
                       .filter(file
                           -> file.toString().contains(application)
                               && file.getFileName().toString().matches("syslog|stderr"))
                       .filter(file -> contains(file, NOT_INSTALLED))
                       .toList();
        }
        part.fact("application", application)
            .lines("logs-with-the-message.txt", logs.stream().map(Path::toString).toList());
        diagnostics.lines()
            .filter(line -> line.contains(NOT_INSTALLED))
            .findFirst()
            .ifPresent(line -> TextWrap.print(out, "  the task said: ", "    ", line.trim()));
    }

    /**
     * A JDK whose java starts the JVM in a mount namespace of its own in which the wallet's
     * package entries are hidden: the container's view is that of a node without the wallet.
     */
    private Path bareNodeJdk() throws IOException {
        Path jdk = options.work().resolve("bare-node-jdk");
        Path java = jdk.resolve("bin/java");
        Files.createDirectories(java.getParent());
        String realJava = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        Files.writeString(java,
            "#!/bin/sh\n"
                + "# Hides the wallet's package entries from this JVM alone.\n"
                + "exec unshare --mount --propagation private sh -c"
                + " 'mount -t tmpfs -o mode=0755 cofferlink-bare-node /var/lib/rpm && exec \"$0\" \"$@\"' "
                + realJava + " \"$@\"\n");
        Files.setPosixFilePermissions(java, PosixFilePermissions.fromString("rwxr-xr-x"));
        return jdk;
    }

    private static boolean contains(Path file, String text) {
        try {
            return Files.readString(file, StandardCharsets.ISO_8859_1).contains(text);
        } catch (IOException e) {
            return false;
        }
    }

    /** {@code credentials} with the demo's JDBC URLs beside them: a job's whole settings. */
    private Map<ConnectorSetting, String> withUrls(Map<ConnectorSetting, String> credentials) {
        Map<ConnectorSetting, String> settings = new EnumMap<>(urls);
        settings.putAll(credentials);
        return settings;
    }

    /** A failure as a user meets it: a macro that names an item the wallet lacks. */
    private void showMissingItem() throws IOException {
        Job scratch = scratchJob();
        ConnectorSetting.INPUT_PASSWORD.write(scratch, "$hvwallet(com.halvoren.MISSING)");
        out.println();
        out.println(
            "A failure as a user meets it: the input password is $hvwallet(com.halvoren.MISSING),");
        out.println("an item the wallet lacks. The substitution stops with the library's message:");
        RunRecord.Part part = record.part("missing-item");
        try {
            Cofferlink.substitute(scratch);
            part.fact("stopped", false);
        } catch (ConnectorException e) {
            TextWrap.print(out, "  ConnectorException: ", "    ", e.getMessage());
            part.fact("stopped", true).text("message.txt", String.valueOf(e.getMessage()));
        }
    }

    /** The first file named {@code name} anywhere on {@code fileSystem}. */
    private static Optional<org.apache.hadoop.fs.Path> fileNamed(FileSystem fileSystem, String name)
        throws IOException {
        RemoteIterator<LocatedFileStatus> files =
            fileSystem.listFiles(new org.apache.hadoop.fs.Path("/"), true);
        while (files.hasNext()) {
            org.apache.hadoop.fs.Path file = files.next().getPath();
            if (file.getName().equals(name)) {
                return Optional.of(file);
            }
        }
        return Optional.empty();
    }

    /** The job's configuration as the history server publishes it: the credentials redacted. */
    private void showPublishedConfiguration(DemoJob job) throws IOException, InterruptedException {
        String name = job.job().getJobID() + "_conf.xml";
        // In the history server's done directory on HDFS.
        FileSystem fileSystem = FileSystem.get(job.job().getConfiguration());
        Optional<org.apache.hadoop.fs.Path> published = Optional.empty();
        long deadline = System.nanoTime() + 30_000_000_000L;
        while (published.isEmpty() && System.nanoTime() < deadline) {
            published = fileNamed(fileSystem, name);
            if (published.isEmpty()) {
                Thread.sleep(100);
            }
        }
        RunRecord.Part part = record.part("published-configuration")
                                  .fact("name", name)
                                  .fact("published", published.isPresent());
        if (published.isEmpty()) {
            return;
        }
        Configuration configuration = new Configuration(false);
        try (InputStream in = fileSystem.open(published.get())) {
            configuration.addResource(new ByteArrayInputStream(in.readAllBytes()), name);
        }
        out.println();
        // Not named by its path: the history server's files go with the run's namespaces.
        out.println("The x86-64 job's configuration as the history server publishes it, its"
            + " credential keys redacted:");
        for (String key : List.of(HalvorenPlugInConfiguration.INPUT_USER_NAME,
                 HalvorenPlugInConfiguration.INPUT_PASSWORD,
                 HalvorenPlugInConfiguration.OUTPUT_USER_NAME,
                 HalvorenPlugInConfiguration.OUTPUT_PASSWORD)) {
            String value = configuration.getRaw(key);
            out.println("  " + key + " = " + value);
            part.fact("key." + key, String.valueOf(value));
        }
        TextWrap.print(out, "  mapreduce.job.redacted-properties = ", "      ",
            configuration.getRaw("mapreduce.job.redacted-properties"));
    }
}
