package com.halvoren.connector.common.hvwallet.check.node;

import com.halvoren.connector.common.hvwallet.check.PrintableText;
import java.nio.file.Path;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;

/**
 * What the node check found: one row per check, in the order they ran, and where, when and from
 * which jar it ran. The node passes when no row failed. Rows name files, versions and lengths,
 * never a secret.
 */
public final class NodeCheckReport {
    /**
     * The version of the JSON form's layout; raised when a field changes its meaning or goes
     * away, not when one is added.
     */
    public static final int SCHEMA_VERSION = 1;

    /**
     * A row's verdict. NOTE is for facts that neither pass nor fail the node; NOT_TRIED for a
     * check that could not run here, which fails nothing either, since what stopped it is a row
     * of its own or lies outside the node (Hadoop's classes missing from the check's class path).
     */
    public enum Status {
        OK("ok"),
        NOTE("note"),
        NOT_TRIED("not tried"),
        FAIL("fail");

        private final String label;

        Status(String label) {
            this.label = label;
        }

        /** As the table and the JSON form show it. */
        public String label() {
            return label;
        }
    }

    /**
     * One check: what it looked at, its verdict, what it found, what to do when it failed, and
     * the numbers its text shows, by name (an empty value where the text says "unlimited" or
     * the number was not measured).
     */
    public static final class Row {
        private final String name;
        private final Status status;
        private final String value;
        private final String advice;
        private final Map<String, OptionalLong> figures;

        public Row(String name, Status status, String value, String advice) {
            this(name, status, value, advice, Map.of());
        }

        public Row(String name, Status status, String value, String advice,
            Map<String, OptionalLong> figures) {
            this.name = name;
            this.status = status;
            this.value = value;
            this.advice = advice;
            this.figures = Collections.unmodifiableMap(new LinkedHashMap<>(figures));
        }

        public String name() {
            return name;
        }

        public Status status() {
            return status;
        }

        public String value() {
            return value;
        }

        public String advice() {
            return advice;
        }

        /** In the order the row gave them. */
        public Map<String, OptionalLong> figures() {
            return figures;
        }
    }

    /** The jar (or class directory) the check's classes came from. */
    public static final class Origin {
        private final Path path;
        private final Optional<String> sha256;

        public Origin(Path path, Optional<String> sha256) {
            this.path = path;
            this.sha256 = sha256;
        }

        public Path path() {
            return path;
        }

        /** Lower-case hex; empty for a class directory. */
        public Optional<String> sha256() {
            return sha256;
        }
    }

    private final String version;
    private final Optional<String> host;
    private final Instant time;
    private final Optional<Origin> origin;
    private final List<Row> rows = new ArrayList<>();

    NodeCheckReport(String version, Optional<String> host, Instant time, Optional<Origin> origin) {
        this.version = version;
        this.host = host;
        this.time = time;
        this.origin = origin;
    }

    void add(String name, Status status, String value, String advice) {
        rows.add(new Row(name, status, value, advice));
    }

    void add(String name, Status status, String value, String advice,
        Map<String, OptionalLong> figures) {
        rows.add(new Row(name, status, value, advice, figures));
    }

    /** The connector version that made the report. */
    public String version() {
        return version;
    }

    /** The node's host name, as uname(2) gives it. */
    public Optional<String> host() {
        return host;
    }

    /** When the check began. */
    public Instant time() {
        return time;
    }

    /** Where the check's classes came from, when the JVM could tell. */
    public Optional<Origin> origin() {
        return origin;
    }

    public List<Row> rows() {
        return List.copyOf(rows);
    }

    /** The row of that name, if the check ran. */
    public Optional<Row> row(String name) {
        return rows.stream().filter(row -> row.name().equals(name)).findFirst();
    }

    /** Whether nothing the check tried showed that a substitution would fail on this node. */
    public boolean passed() {
        return rows.stream().noneMatch(row -> row.status() == Status.FAIL);
    }

    /** Whether every check ran: no row is NOT_TRIED. */
    public boolean complete() {
        return rows.stream().noneMatch(row -> row.status() == Status.NOT_TRIED);
    }

    /**
     * The human form: one line per check, what to do under each row, the verdict last. Every
     * value is printed as {@link PrintableText#shown} has it, so that none can start a line of
     * its own.
     */
    public String toTable() {
        int width =
            rows.stream().mapToInt(row -> PrintableText.shown(row.name()).length()).max().orElse(0);
        int statusWidth = 0;
        for (Status status : Status.values()) {
            statusWidth = Math.max(statusWidth, status.label().length());
        }
        StringBuilder text =
            new StringBuilder("Cofferlink node check (connector ")
                .append(PrintableText.shown(version))
                .append(')')
                .append(host.map(name -> " on " + PrintableText.shown(name)).orElse(""))
                .append('\n');
        String format = "%-" + width + "s  %-" + statusWidth + "s  %s%n";
        for (Row row : rows) {
            text.append(String.format(format, PrintableText.shown(row.name()), row.status().label(),
                PrintableText.shown(row.value())));
            if (!row.advice().isEmpty()) {
                text.append(" ".repeat(width + statusWidth + 4))
                    .append("-> ")
                    .append(PrintableText.shown(row.advice()))
                    .append('\n');
            }
        }
        if (!passed()) {
            text.append("Result: a substitution would NOT work here.\n");
        } else if (!complete()) {
            text.append("Result: no check failed, but not every check ran (see \"not tried\").\n");
        } else {
            text.append("Result: a substitution would work here.\n");
        }
        return text.toString();
    }

    /**
     * The form for scripts: one JSON object on one line. Figures are JSON numbers, null where
     * the row's text says "unlimited" or the figure was not measured.
     */
    public String toJson() {
        StringBuilder json = new StringBuilder("{\"schemaVersion\":")
                                 .append(SCHEMA_VERSION)
                                 .append(",\"version\":")
                                 .append(quote(version))
                                 .append(",\"host\":")
                                 .append(host.map(NodeCheckReport::quote).orElse("null"))
                                 .append(",\"time\":")
                                 .append(quote(time.toString()))
                                 .append(",\"jar\":");
        if (origin.isPresent()) {
            json.append("{\"path\":")
                .append(quote(origin.get().path().toString()))
                .append(",\"sha256\":")
                .append(origin.get().sha256().map(NodeCheckReport::quote).orElse("null"))
                .append('}');
        } else {
            json.append("null");
        }
        json.append(",\"passed\":")
            .append(passed())
            .append(",\"complete\":")
            .append(complete())
            .append(",\"checks\":[");
        for (int i = 0; i < rows.size(); i++) {
            Row row = rows.get(i);
            json.append(i == 0 ? "" : ",")
                .append("{\"name\":")
                .append(quote(row.name()))
                .append(",\"status\":")
                .append(quote(row.status().label()))
                .append(",\"value\":")
                .append(quote(row.value()))
                .append(",\"advice\":")
                .append(quote(row.advice()))
                .append(",\"figures\":{");
            String separator = "";
            for (Map.Entry<String, OptionalLong> figure : row.figures().entrySet()) {
                json.append(separator).append(quote(figure.getKey())).append(':');
                OptionalLong number = figure.getValue();
                json.append(number.isPresent() ? Long.toString(number.getAsLong()) : "null");
                separator = ",";
            }
            json.append("}}");
        }
        return json.append("]}").toString();
    }

    static String quote(String text) {
        return PrintableText.jsonString(text);
    }
}
