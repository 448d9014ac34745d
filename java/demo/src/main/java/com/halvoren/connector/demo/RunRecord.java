package com.halvoren.connector.demo;

import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Collection;
import java.util.List;
import java.util.Properties;

/**
 * What a run of the cluster driver observed, for the tests that judge it (java/demo/src/test,
 * run by the scripts after the driver in a JVM of their own): a directory of parts, one per
 * thing the run did (a job, the cluster check, ...), each with its facts (facts.properties) and
 * its longer texts and lists, one file each. The file "parts" at the top names the tags of the
 * tests that apply to the run, written first, so that a step that never recorded its part fails
 * its tests rather than leaving them out. Each observation is written as it is made: a run that
 * dies half-way keeps what it saw. Nothing in it is a secret: the values are masked, the disk
 * scan's findings name a value by its length.
 */
final class RunRecord {
    /** The tags of the tests over the run's own jobs, the demo's and the suite's runs alike. */
    static final String TASKS = "tasks";
    /** The tags of the tests over the suite's further jobs and checks (--checks). */
    static final String CHECKS = "checks";
    /** The tag of the tests over the documented node check (--readme-commands). */
    static final String README = "readme";
    /** The tag of the tests over the cluster check on broken NodeManagers (--broken-nodes). */
    static final String BROKEN_NODES = "broken-nodes";

    private final Path directory;

    private RunRecord(Path directory) {
        this.directory = directory;
    }

    /** A record in {@code directory} (made now) of a run whose tests carry {@code tags}. */
    static RunRecord create(Path directory, Collection<String> tags) throws IOException {
        Files.createDirectories(directory);
        Files.write(directory.resolve("parts"), tags, StandardCharsets.UTF_8);
        return new RunRecord(directory);
    }

    /** The part {@code name} (a relative path), made now. */
    Part part(String name) {
        return new Part(directory.resolve(name));
    }

    /** One part of the run: its facts and its texts. */
    static final class Part {
        private final Path directory;
        private final Properties facts = new Properties();

        private Part(Path directory) {
            this.directory = directory;
            try {
                Files.createDirectories(directory);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }

        /** Records a fact; a later one of the same name takes its place. */
        Part fact(String name, Object value) {
            facts.setProperty(name, String.valueOf(value));
            try (OutputStream out = Files.newOutputStream(directory.resolve("facts.properties"))) {
                facts.store(out, null);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            return this;
        }

        Part text(String file, String text) {
            try {
                Files.writeString(directory.resolve(file), text, StandardCharsets.UTF_8);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            return this;
        }

        /** Records {@code lines}, one a line; the lines themselves hold no line break. */
        Part lines(String file, Collection<String> lines) {
            return text(file, lines.isEmpty() ? "" : String.join("\n", List.copyOf(lines)) + "\n");
        }
    }
}
