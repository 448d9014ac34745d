package com.halvoren.connector.demo.reports;

import com.networknt.schema.Error;
import com.networknt.schema.InputFormat;
import com.networknt.schema.Schema;
import com.networknt.schema.SchemaRegistry;
import com.networknt.schema.SpecificationVersion;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.util.List;

/**
 * The JSON Schema of the node check's and the cluster check's reports (draft 2020-12), with its
 * formats asserted: a "time" that is no date-time fails too.
 */
public final class CheckReportSchema {
    private static final String RESOURCE = "check-report.schema.json";

    private final Schema schema;

    private CheckReportSchema(Schema schema) {
        this.schema = schema;
    }

    /** The schema as this module carries it (copied from docs/ by the build). */
    public static CheckReportSchema load() {
        try (InputStream in = CheckReportSchema.class.getResourceAsStream(RESOURCE)) {
            if (in == null) {
                throw new IllegalStateException(
                    "no " + RESOURCE + " beside " + CheckReportSchema.class);
            }
            return new CheckReportSchema(
                SchemaRegistry.withDefaultDialect(SpecificationVersion.DRAFT_2020_12)
                    .getSchema(in));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** What in {@code json} the schema does not describe; empty for a valid report. */
    public List<String> errors(String json) {
        return schema
            .validate(json, InputFormat.JSON,
                (context, schemaContext)
                    -> context.executionConfig(config -> config.formatAssertionsEnabled(true)))
            .stream()
            .map(Error::toString)
            .toList();
    }
}
