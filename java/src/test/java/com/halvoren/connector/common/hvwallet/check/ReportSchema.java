package com.halvoren.connector.common.hvwallet.check;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import com.networknt.schema.Error;
import com.networknt.schema.InputFormat;
import com.networknt.schema.Schema;
import com.networknt.schema.SchemaRegistry;
import com.networknt.schema.SpecificationVersion;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.util.List;
import java.util.stream.Collectors;

/**
 * The JSON Schema of the checks' reports as the jar ships it (copied from docs/ by the build),
 * against which every report a test makes is validated.
 */
public final class ReportSchema {
    /** Where the jar carries it: beside the checks' classes. */
    static final String RESOURCE = "check-report.schema.json";

    private static final Schema SCHEMA = load();

    private ReportSchema() {}

    /** Fails unless {@code json} is a node report or a cluster report as the schema has them. */
    public static String assertValid(String json) {
        List<Error> errors = SCHEMA.validate(json, InputFormat.JSON,
            (context, schemaContext)
                -> context.executionConfig(config -> config.formatAssertionsEnabled(true)));
        assertEquals("", errors.stream().map(Error::toString).collect(Collectors.joining("\n")),
            "a report that its schema does not describe: " + json);
        return json;
    }

    private static Schema load() {
        try (InputStream in = ReportSchema.class.getResourceAsStream(RESOURCE)) {
            assertNotNull(in, "no " + RESOURCE + " beside the checks' classes");
            return SchemaRegistry.withDefaultDialect(SpecificationVersion.DRAFT_2020_12)
                .getSchema(in);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A JSON string's text, between its quotes, as it reads. */
    public static String unescape(String text) {
        StringBuilder plain = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c != '\\') {
                plain.append(c);
                continue;
            }
            char escaped = text.charAt(++i);
            switch (escaped) {
                case 'n':
                    plain.append('\n');
                    break;
                case 't':
                    plain.append('\t');
                    break;
                case 'r':
                    plain.append('\r');
                    break;
                case 'u':
                    plain.append((char) Integer.parseInt(text.substring(i + 1, i + 5), 16));
                    i += 4;
                    break;
                default:
                    plain.append(escaped);
            }
        }
        return plain.toString();
    }
}
