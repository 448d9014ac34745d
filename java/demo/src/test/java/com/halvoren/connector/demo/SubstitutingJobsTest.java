package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The run's jobs whose tasks substitute in their own containers, one of 64-bit JVMs and one of
 * 32-bit ones: where each task ran, what it loaded and read, and that no secret reached the
 * cluster's files while the job ran or after it.
 */
@Order(2)
@Tag(RunRecord.TASKS)
class SubstitutingJobsTest {
    /** A job as the driver runs it, and what its tasks must show. */
    record Job(String name, String bits, String library, String maps) {
        RecordedRun.Part part() {
            return RecordedRun.part("jobs/" + name);
        }

        List<TaskReport> reports() {
            return RecordedTasks.of(part(), part().flag("succeeded"));
        }

        /** Skips the test where the job failed, as a test of its tasks is: its own test fails. */
        void assumeSucceeded() {
            assumeTrue(part().flag("succeeded"), "the job did not succeed");
        }

        @Override
        public String toString() {
            return name;
        }
    }

    /** Each job with what the names show: {1} bits, {2} library, {3} maps, {4} pid, {5} layout. */
    static Stream<Arguments> jobs() {
        RecordedRun.Part cluster = RecordedRun.part("cluster");
        String clientPid = cluster.fact("clientPid");
        String layout = cluster.flag("nodeManagersOwnTheirDirectories")
            ? ", below uid " + cluster.fact("nodeManagerUid") + "'s usercache"
            : "";
        return Stream
            .of(new Job("x86-64", "64", "libCofferlink-suselinux-x8664.so", "4"),
                new Job("i386", "32", "libCofferlink-suselinux-i386.so", "4"))
            .map(
                job -> Arguments.of(job, job.bits(), job.library(), job.maps(), clientPid, layout));
    }

    @Order(1)
    @ParameterizedTest(
        name = "the {0} job ({3} maps in {1}-bit JVMs, the tasks substitute) succeeded")
    @MethodSource("jobs")
    void
    succeeded(@TableRow Job job) {
        RecordedRun.Part part = job.part();
        boolean ended = part.flag("ended");
        assertTrue(ended && part.flag("succeeded"),
            ()
                -> ended ? part.text("diagnostics.txt")
                         : "it did not end within " + part.fact("timeoutSeconds") + " s");
    }

    @Order(2)
    @ParameterizedTest(name = "each of the {0} job''s {3} maps reported")
    @MethodSource("jobs")
    void eachMapReported(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        assertTrue(reports.size() == Integer.parseInt(job.maps()), reports.size() + " reports");
    }

    @Order(3)
    @ParameterizedTest(name = "each {0} task ran in a container of its own (a container id each)")
    @MethodSource("jobs")
    void eachInAContainerOfItsOwn(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        long containers = reports.stream()
                              .filter(TaskReport::ranInContainer)
                              .map(TaskReport::container)
                              .distinct()
                              .count();
        assertTrue(containers == reports.size(),
            containers + " distinct containers for " + reports.size() + " tasks");
    }

    @Order(4)
    @ParameterizedTest(
        name = "each {0} task ran in a process of its own, not the client''s (pid {4})")
    @MethodSource("jobs")
    void
    eachInAProcessOfItsOwn(@TableRow Job job) {
        long clientPid = RecordedRun.part("cluster").number("clientPid");
        List<TaskReport> reports = job.reports();
        long ownProcesses = reports.stream()
                                .filter(report -> report.pid() != clientPid)
                                .map(TaskReport::pid)
                                .distinct()
                                .count();
        assertTrue(ownProcesses == reports.size(),
            ownProcesses + " distinct processes other than the client's");
    }

    @Order(5)
    @ParameterizedTest(
        name = "each {0} task loaded from its container''s ./tmp (the default work directory){5}")
    @MethodSource("jobs")
    void
    eachLoadedFromItsContainersTmp(@TableRow Job job) {
        assertTrue(
            job.reports().stream().allMatch(TaskReport::loadedInContainerTmp), "not all tasks did");
    }

    @Order(6)
    @ParameterizedTest(name = "the {0} tasks ran on both NodeManagers")
    @MethodSource("jobs")
    void ranOnBothNodeManagers(@TableRow Job job) {
        long nodes = job.reports().stream().map(TaskReport::node).distinct().count();
        assertTrue(
            nodes == RecordedRun.part("cluster").number("nodeManagers"), nodes + " NodeManagers");
    }

    @Order(7)
    @ParameterizedTest(name = "each {0} task loaded {2} from the connector jar")
    @MethodSource("jobs")
    void eachLoadedItsLibrary(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        assertTrue(reports.stream().allMatch(report -> report.library().equals(job.library())),
            reports.stream().map(TaskReport::library).distinct().toList().toString());
    }

    @Order(8)
    @ParameterizedTest(name = "each {0} task ran in a {1}-bit JVM")
    @MethodSource("jobs")
    void eachRanInItsJvm(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        assertTrue(
            reports.stream().allMatch(report -> report.bits() == Integer.parseInt(job.bits())),
            reports.stream().map(TaskReport::jvm).distinct().toList().toString());
    }

    @Order(9)
    @ParameterizedTest(
        name = "the {0} tasks substituted at the same moment (all {3} at the barrier)")
    @MethodSource("jobs")
    void
    substitutedAtTheSameMoment(@TableRow Job job) {
        assertTrue(job.reports().stream().allMatch(
                       report -> report.arrived() >= Integer.parseInt(job.maps())),
            "a task passed the barrier alone");
    }

    @Order(10)
    @ParameterizedTest(
        name = "each {0} task read the values of the client''s own substitution (equal tags)")
    @MethodSource("jobs")
    void
    eachReadTheClientsValues(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        assertTrue(
            RecordedTasks.readTheClientsValues(reports), () -> RecordedTasks.maskedValues(reports));
    }

    @Order(11)
    @ParameterizedTest(
        name =
            "no secret in the cluster''s files, in the clear or in Base64, while the {0} job ran")
    @MethodSource("jobs")
    void
    noSecretWhileTheJobRan(@TableRow Job job) {
        job.assumeSucceeded();
        List<String> findings = job.part().lines("scan-while-running.txt");
        assertTrue(findings.isEmpty(), String.join("; ", findings));
    }

    @Order(12)
    @ParameterizedTest(
        name = "no secret in the cluster''s files, in the clear or in Base64, after the {0} job")
    @MethodSource("jobs")
    void
    noSecretAfterTheJob(@TableRow Job job) {
        job.assumeSucceeded();
        List<String> findings = job.part().lines("scan-after.txt");
        assertTrue(findings.isEmpty(), String.join("; ", findings));
    }
}
