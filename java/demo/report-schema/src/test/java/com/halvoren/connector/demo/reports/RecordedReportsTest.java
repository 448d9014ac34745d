package com.halvoren.connector.demo.reports;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every JSON report that a cluster run of the demo's driver recorded (the documented node check,
 * the cluster check on the healthy cluster and on a job it killed) is one that the published
 * schema describes; and the schema, as loaded here, does refuse a report that breaks it.
 */
class RecordedReportsTest {
    private static final CheckReportSchema SCHEMA = CheckReportSchema.load();

    @TestFactory
    Stream<DynamicTest> eachRecordedReportIsOneTheSchemaDescribes() throws IOException {
        Path record = record();
        return reports(record).stream().map(report
            -> DynamicTest.dynamicTest(
                record.relativize(report) + " matches docs/check-report.schema.json", () -> {
                    String json = Files.readString(report, StandardCharsets.UTF_8);
                    assertFalse(json.isBlank(), "the run recorded no JSON there");
                    assertEquals("", String.join("\n", SCHEMA.errors(json)), json);
                }));
    }

    /**
     * Edits that break what the schema asks of every report, a node's or a cluster's: the name,
     * a pattern and its replacement.
     */
    static Stream<Arguments> edits() {
        return Stream.of(
            Arguments.of("another schemaVersion", "\"schemaVersion\":1", "\"schemaVersion\":2"),
            Arguments.of("passed as a string", "\"passed\":(true|false)", "\"passed\":\"$1\""),
            Arguments.of("no schemaVersion", "\"schemaVersion\":1,", ""));
    }

    @ParameterizedTest(name = "a recorded report with {0} fails the schema")
    @MethodSource("edits")
    void aBrokenReportFailsTheSchema(String edit, String pattern, String replacement)
        throws IOException {
        List<Path> reports = reports(record());
        String json = Files.readString(reports.get(0), StandardCharsets.UTF_8);
        String broken = json.replaceFirst(pattern, replacement);
        assertNotEquals(json, broken, "the edit changed nothing in " + reports.get(0));
        assertNotEquals(List.of(), SCHEMA.errors(broken), broken);
    }

    private static Path record() {
        String record = System.getProperty("cofferlink.demo.record");
        if (record == null) {
            throw new IllegalStateException("no -Dcofferlink.demo.record: the run's record");
        }
        return Path.of(record);
    }

    /** The record's JSON files, sorted; a run that recorded none fails here. */
    private static List<Path> reports(Path record) throws IOException {
        List<Path> reports;
        try (Stream<Path> files = Files.walk(record)) {
            reports = files.filter(file -> file.toString().endsWith(".json")).sorted().toList();
        }
        assertNotEquals(List.of(), reports, "the run recorded no JSON report in " + record);
        return reports;
    }
}
