package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Properties;

/**
 * The record of the run under test ({@link RunRecord}), in the directory that the system property
 * cofferlink.demo.record names. What the run did not record fails the test that asks for it: the
 * step that should have recorded it did not happen.
 */
final class RecordedRun {
    private static final String PROPERTY = "cofferlink.demo.record";

    private RecordedRun() {}

    static Part part(String name) {
        String record = System.getProperty(PROPERTY);
        if (record == null) {
            throw new IllegalStateException("no -D" + PROPERTY + ": the run's record");
        }
        return new Part(name, Path.of(record).resolve(name));
    }

    /** The last lines of a client's output, for a failure's message. */
    static String tail(String output) {
        List<String> lines = output.lines().toList();
        return String.join("\n", lines.subList(Math.max(0, lines.size() - 30), lines.size()));
    }

    /** One part of the run, as the driver recorded it. */
    static final class Part {
        private final String name;
        private final Path directory;
        private Properties facts;

        private Part(String name, Path directory) {
            this.name = name;
            this.directory = directory;
        }

        String fact(String key) {
            String value = facts().getProperty(key);
            if (value == null) {
                fail("the run recorded no " + key + " of " + name);
            }
            return value;
        }

        boolean flag(String key) {
            return Boolean.parseBoolean(fact(key));
        }

        long number(String key) {
            return Long.parseLong(fact(key));
        }

        boolean has(String file) {
            return Files.exists(directory.resolve(file));
        }

        String text(String file) {
            try {
                return Files.readString(directory.resolve(file), StandardCharsets.UTF_8);
            } catch (IOException e) {
                return fail("the run recorded no " + file + " of " + name + " (" + e + ")");
            }
        }

        List<String> lines(String file) {
            return text(file).lines().toList();
        }

        private Properties facts() {
            if (facts == null) {
                facts = new Properties();
                try (InputStream in = Files.newInputStream(directory.resolve("facts.properties"))) {
                    facts.load(in);
                } catch (IOException e) {
                    throw new UncheckedIOException("the run recorded nothing of " + name, e);
                }
            }
            return facts;
        }
    }
}
