package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Jobs submitted as users submit them: a client JVM of their own without the connector on its
 * class path, a job jar without the connector, and the connector jar through -libjars, with
 * both values of mapreduce.client.libjars.wildcard.
 */
@Order(4)
@Tag(RunRecord.CHECKS)
class LibjarsJobsTest {
    /** A -libjars job as the driver runs it, and what its tasks must show. */
    record Job(String name, String bits, String library, String wildcard) {
        RecordedRun.Part part() {
            return RecordedRun.part("libjars/" + name);
        }

        List<TaskReport> reports() {
            return RecordedTasks.of(part(), part().number("status") == 0);
        }

        @Override
        public String toString() {
            return name;
        }
    }

    /** Each job with what the names show: {1} bits, {2} library, {3} wildcard. */
    static Stream<Arguments> jobs() {
        return Stream
            .of(new Job("libjars-x86-64", "64", "libCofferlink-suselinux-x8664.so", "true"),
                new Job("libjars-i386", "32", "libCofferlink-suselinux-i386.so", "false"))
            .map(job -> Arguments.of(job, job.bits(), job.library(), job.wildcard()));
    }

    @Order(1)
    @ParameterizedTest(name = "the {0} job (2 maps in {1}-bit JVMs, -libjars through ToolRunner,"
            + " wildcard {3}) succeeded")
    @MethodSource("jobs")
    void
    succeeded(@TableRow Job job) {
        RecordedRun.Part part = job.part();
        long status = part.number("status");
        assertTrue(status == 0,
            ()
                -> "the client exited with " + status + ":\n"
                + RecordedRun.tail(part.text("output.txt")));
    }

    @Order(2)
    @ParameterizedTest(name = "each {0} task ran in a {1}-bit container JVM and loaded {2}")
    @MethodSource("jobs")
    void eachRanInAContainerJvmAndLoadedItsLibrary(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        assertTrue(reports.size() == 2
                && reports.stream().allMatch(report
                    -> report.ranInContainer() && report.bits() == Integer.parseInt(job.bits())
                        && report.library().equals(job.library())),
            reports.size() + " reports: " + reports);
    }

    @Order(3)
    @ParameterizedTest(
        name = "each {0} task loaded the connector from the jar that -libjars shipped")
    @MethodSource("jobs")
    void
    eachLoadedTheShippedConnector(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        assertTrue(!reports.isEmpty() && reports.stream().allMatch(TaskReport::connectorLocalised),
            reports.stream().map(TaskReport::connector).distinct().toList().toString());
    }

    @Order(4)
    @ParameterizedTest(
        name = "each {0} task read the values of the client''s own substitution (equal tags)")
    @MethodSource("jobs")
    void
    eachReadTheClientsValues(@TableRow Job job) {
        List<TaskReport> reports = job.reports();
        assertTrue(
            RecordedTasks.readTheClientsValues(reports), () -> RecordedTasks.maskedValues(reports));
    }
}
