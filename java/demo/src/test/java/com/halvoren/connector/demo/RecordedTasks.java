package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.EnumMap;
import java.util.List;
import java.util.Map;

/** The task reports of a job the run recorded, and what the client's substitution gave. */
final class RecordedTasks {
    private RecordedTasks() {}

    /**
     * The reports of the job's tasks; a test of a job that failed is skipped (the job's own test
     * fails).
     */
    static List<TaskReport> of(RecordedRun.Part job, boolean succeeded) {
        assumeTrue(succeeded, "the job did not succeed");
        return TaskReport.parseAll(job.lines("tasks.txt"));
    }

    /** Whether every task read the values of the client's own substitution: equal tags. */
    static boolean readTheClientsValues(List<TaskReport> reports) {
        Map<ConnectorSetting, String> expected = clientsValues();
        return !reports.isEmpty()
            && reports.stream().allMatch(
                report -> !report.macroLeft() && report.masked().equals(expected));
    }

    /** The tasks' masked values, each set once, for a failure's message. */
    static String maskedValues(List<TaskReport> reports) {
        return reports.stream()
            .map(report -> report.masked().toString())
            .distinct()
            .toList()
            .toString();
    }

    /** The masked values of the client's substitution on its scratch job. */
    static Map<ConnectorSetting, String> clientsValues() {
        RecordedRun.Part client = RecordedRun.part("client");
        Map<ConnectorSetting, String> values = new EnumMap<>(ConnectorSetting.class);
        for (ConnectorSetting credential : ConnectorSetting.CREDENTIALS) {
            values.put(credential, client.fact(credential.name()));
        }
        return values;
    }
}
