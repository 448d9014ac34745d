package com.halvoren.connector.common.hvwallet.check.cluster;

import com.halvoren.connector.common.hvwallet.check.PrintableText;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport;
import java.util.ArrayList;
import java.util.List;

/**
 * What one task of the cluster check reports, and the one line in which it travels from the task
 * to the check through the job's output: the NodeManager the task ran on, the one it was meant
 * for, whether the node passed, the node's report as JSON, the number of rows that did not pass
 * and each of them as four fields (name, status, text, advice), and last the mark "end", by
 * which a line cut short anywhere is told from a whole one. Fields are separated by tabs;
 * within a field a backslash, a tab, a line feed and a carriage return are written as "\\",
 * "\t", "\n" and "\r", so that any text reads back as it was written and no field can end the
 * line or part it. Reading checks the line's shape and refuses one that does not have it.
 */
final class TaskResult {
    private static final char SEPARATOR = '\t';
    private static final char ESCAPE = '\\';
    /** The fields before the rows': ran on, meant for, passed, JSON, number of rows. */
    private static final int LEADING_FIELDS = 5;
    private static final int ROW_FIELDS = 4;
    private static final String END = "end";

    /** A line that is not a task's result as {@link #toLine} writes it. */
    static final class Malformed extends Exception {
        private static final long serialVersionUID = 1L;

        Malformed(String message) {
            super(message);
        }
    }

    private final String ranOn;
    private final String meantFor;
    private final boolean passed;
    private final String reportJson;
    private final List<ClusterCheckReport.Problem> problems;

    TaskResult(String ranOn, String meantFor, boolean passed, String reportJson,
        List<ClusterCheckReport.Problem> problems) {
        this.ranOn = ranOn;
        this.meantFor = meantFor;
        this.passed = passed;
        this.reportJson = reportJson;
        this.problems = List.copyOf(problems);
    }

    /**
     * The result of a task that ran on {@code ranOn}, meant for {@code meantFor}, whose node check
     * made {@code report}. Each row that failed or was not tried is kept on one line, as the
     * cluster's table shows it: its tabs and line ends made blanks.
     */
    static TaskResult of(String ranOn, String meantFor, NodeCheckReport report) {
        List<ClusterCheckReport.Problem> problems = new ArrayList<>();
        for (NodeCheckReport.Row row : report.rows()) {
            if (row.status() == NodeCheckReport.Status.FAIL
                || row.status() == NodeCheckReport.Status.NOT_TRIED) {
                problems.add(new ClusterCheckReport.Problem(flat(row.name()),
                    flat(row.status().label()), flat(row.value()), flat(row.advice())));
            }
        }
        return new TaskResult(ranOn, meantFor, report.passed(), report.toJson(), problems);
    }

    /** host:port of the NodeManager the task ran on, as the NodeManager tells its containers. */
    String ranOn() {
        return ranOn;
    }

    /** host:port of the NodeManager the task was placed for. */
    String meantFor() {
        return meantFor;
    }

    boolean passed() {
        return passed;
    }

    String reportJson() {
        return reportJson;
    }

    /** The rows of the node's report that did not pass, in the report's order. */
    List<ClusterCheckReport.Problem> problems() {
        return problems;
    }

    /** The line that {@link #fromLine} reads back, without a line end. */
    String toLine() {
        List<String> fields = new ArrayList<>(LEADING_FIELDS + ROW_FIELDS * problems.size());
        fields.add(ranOn);
        fields.add(meantFor);
        fields.add(Boolean.toString(passed));
        fields.add(reportJson);
        fields.add(Integer.toString(problems.size()));
        for (ClusterCheckReport.Problem problem : problems) {
            fields.add(problem.name());
            fields.add(problem.status());
            fields.add(problem.value());
            fields.add(problem.advice());
        }
        fields.add(END);
        StringBuilder line = new StringBuilder();
        for (int i = 0; i < fields.size(); i++) {
            if (i > 0) {
                line.append(SEPARATOR);
            }
            escape(fields.get(i), line);
        }
        return line.toString();
    }

    /**
     * The result that {@code line} holds, as {@link #toLine} wrote it.
     *
     * @throws Malformed saying what is wrong with it, where it is not such a line (cut short, say)
     */
    static TaskResult fromLine(String line) throws Malformed {
        List<String> fields = fields(line);
        if (!fields.get(fields.size() - 1).equals(END)) {
            throw new Malformed(
                "a task's result does not end in \"" + END + "\": it was cut short");
        }
        fields = fields.subList(0, fields.size() - 1);
        if (fields.size() < LEADING_FIELDS) {
            throw new Malformed("a task's result has " + fields.size() + " fields before its end, "
                + "fewer than the " + LEADING_FIELDS + " that every one has");
        }
        String passed = fields.get(2);
        if (!passed.equals("true") && !passed.equals("false")) {
            throw new Malformed("a task's result says \"" + PrintableText.shown(passed)
                + "\" where it says whether the node passed");
        }
        int rows = rowCount(fields.get(4));
        if (fields.size() != LEADING_FIELDS + ROW_FIELDS * (long) rows) {
            throw new Malformed("a task's result names " + rows + " rows that did not pass, which "
                + "take " + (LEADING_FIELDS + ROW_FIELDS * (long) rows) + " fields before its end, "
                + "but it has " + fields.size());
        }
        List<ClusterCheckReport.Problem> problems = new ArrayList<>(rows);
        for (int at = LEADING_FIELDS; at < fields.size(); at += ROW_FIELDS) {
            problems.add(new ClusterCheckReport.Problem(
                fields.get(at), fields.get(at + 1), fields.get(at + 2), fields.get(at + 3)));
        }
        return new TaskResult(
            fields.get(0), fields.get(1), passed.equals("true"), fields.get(3), problems);
    }

    private static int rowCount(String field) throws Malformed {
        try {
            int rows = Integer.parseInt(field);
            if (rows >= 0 && field.equals(Integer.toString(rows))) {
                return rows;
            }
        } catch (NumberFormatException e) {
            // Named below.
        }
        throw new Malformed("a task's result says \"" + PrintableText.shown(field)
            + "\" where it gives the number of rows that did not pass");
    }

    private static void escape(String field, StringBuilder line) {
        for (int i = 0; i < field.length(); i++) {
            char c = field.charAt(i);
            switch (c) {
                case ESCAPE:
                    line.append(ESCAPE).append(ESCAPE);
                    break;
                case SEPARATOR:
                    line.append(ESCAPE).append('t');
                    break;
                case '\n':
                    line.append(ESCAPE).append('n');
                    break;
                case '\r':
                    line.append(ESCAPE).append('r');
                    break;
                default:
                    line.append(c);
            }
        }
    }

    /** The line's fields, each unescaped. */
    private static List<String> fields(String line) throws Malformed {
        List<String> fields = new ArrayList<>();
        StringBuilder field = new StringBuilder();
        for (int i = 0; i < line.length(); i++) {
            char c = line.charAt(i);
            if (c == SEPARATOR) {
                fields.add(field.toString());
                field.setLength(0);
            } else if (c != ESCAPE) {
                field.append(c);
            } else if (++i == line.length()) {
                throw new Malformed("a task's result ends inside an escape (a lone \"\\\" at its "
                    + "end): it was cut short");
            } else {
                field.append(unescaped(line.charAt(i)));
            }
        }
        fields.add(field.toString());
        return fields;
    }

    private static char unescaped(char escaped) throws Malformed {
        switch (escaped) {
            case ESCAPE:
                return ESCAPE;
            case 't':
                return SEPARATOR;
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            default:
                throw new Malformed("a task's result holds \"\\"
                    + PrintableText.shown(String.valueOf(escaped)) + "\", which is no escape it "
                    + "writes");
        }
    }

    private static String flat(String text) {
        return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    }
}
