package com.halvoren.connector.common.hvwallet.check.cluster;

import com.halvoren.connector.common.hvwallet.check.PrintableText;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import java.util.OptionalLong;
import java.util.stream.Collectors;

/**
 * What the cluster check found: for each live NodeManager and each JVM the check ran there
 * (64-bit, and 32-bit when asked), whether the node check passed in a task on it, the rows that
 * did not pass and the task's whole report, or why no task reported from it; and each job the
 * check ran, with its state and YARN's diagnostics. The cluster passes when every node passed
 * in every JVM, and is complete when every node's checks all ran.
 */
final class ClusterCheckReport {
    /** Raised when a field changes its meaning or goes away, not when one is added. */
    static final int SCHEMA_VERSION = 1;

    /** A row of a node's report that did not pass, as its task wrote it. */
    static final class Problem {
        private final String name;
        private final String status;
        private final String value;
        private final String advice;

        Problem(String name, String status, String value, String advice) {
            this.name = name;
            this.status = status;
            this.value = value;
            this.advice = advice;
        }

        String name() {
            return name;
        }

        String status() {
            return status;
        }

        String value() {
            return value;
        }

        String advice() {
            return advice;
        }
    }

    /**
     * One node in one JVM: either a task's report (its verdict, the rows that did not pass and
     * the report's JSON form) or the reason there is none.
     */
    static final class Node {
        private final String node;
        private final int bits;
        private final boolean passed;
        private final List<Problem> problems;
        private final Optional<String> reportJson;
        private final Optional<String> missing;

        private Node(String node, int bits, boolean passed, List<Problem> problems,
            Optional<String> reportJson, Optional<String> missing) {
            this.node = node;
            this.bits = bits;
            this.passed = passed;
            this.problems = List.copyOf(problems);
            this.reportJson = reportJson;
            this.missing = missing;
        }

        static Node reported(
            String node, int bits, boolean passed, List<Problem> problems, String reportJson) {
            return new Node(
                node, bits, passed, problems, Optional.of(reportJson), Optional.empty());
        }

        static Node missing(String node, int bits, String why) {
            return new Node(node, bits, false, List.of(), Optional.empty(), Optional.of(why));
        }

        /** host:port, the NodeManager's node ID. */
        String node() {
            return node;
        }

        int bits() {
            return bits;
        }

        boolean passed() {
            return passed;
        }

        List<Problem> problems() {
            return problems;
        }

        Optional<String> reportJson() {
            return reportJson;
        }

        /** Why no task reported from the node. */
        Optional<String> missing() {
            return missing;
        }
    }

    /** One job the check ran: how it ended, and whether the check killed it. */
    static final class JobRun {
        private final String id;
        private final int bits;
        private final int attempt;
        private final String state;
        private final OptionalLong killedAfterSeconds;
        private final String diagnostics;

        JobRun(String id, int bits, int attempt, String state, OptionalLong killedAfterSeconds,
            String diagnostics) {
            this.id = id;
            this.bits = bits;
            this.attempt = attempt;
            this.state = state;
            this.killedAfterSeconds = killedAfterSeconds;
            this.diagnostics = diagnostics;
        }

        String id() {
            return id;
        }

        /** As MapReduce gives it: SUCCEEDED, FAILED, KILLED, ... */
        String state() {
            return state;
        }

        /** The job's --timeout-s, where the check killed it for running longer. */
        OptionalLong killedAfterSeconds() {
            return killedAfterSeconds;
        }

        /** YARN's, then the failed task attempts'; one a line; empty where none were given. */
        String diagnostics() {
            return diagnostics;
        }

        /** Why a node that this job was to check has no report from it. */
        String why() {
            if (killedAfterSeconds.isPresent()) {
                return "the check killed " + id + " after --timeout-s "
                    + killedAfterSeconds.getAsLong() + " s";
            }
            if (state.equals("SUCCEEDED")) {
                return "its task in " + id + " failed (see the job's diagnostics)";
            }
            return id + " ended " + state + " (see its diagnostics)";
        }

        /** The job's line: its ID, its tasks' JVM and try, its state. */
        String summary() {
            return id + " (" + bits + "-bit tasks, try " + attempt + "): " + state
                + killedAfterSeconds.stream()
                      .mapToObj(
                          seconds -> ", killed by the check after --timeout-s " + seconds + " s")
                      .collect(Collectors.joining());
        }
    }

    private final List<Node> nodes = new ArrayList<>();
    private final List<JobRun> jobs = new ArrayList<>();

    void add(Node node) {
        nodes.add(node);
    }

    void add(JobRun job) {
        jobs.add(job);
    }

    List<JobRun> jobs() {
        return List.copyOf(jobs);
    }

    /**
     * Whether every node's checks all ran: a "not tried" row is one of those a task writes
     * with the rows that did not pass.
     */
    boolean complete() {
        return nodes.stream().allMatch(node
            -> node.problems().stream().noneMatch(
                problem -> problem.status().equals(NodeCheckReport.Status.NOT_TRIED.label())));
    }

    List<Node> nodes() {
        return List.copyOf(nodes);
    }

    boolean passed() {
        return !nodes.isEmpty() && nodes.stream().allMatch(Node::passed);
    }

    /** The nodes that failed in some JVM, each once, in the order they were added. */
    List<String> failedNodes() {
        return nodes.stream()
            .filter(node -> !node.passed())
            .map(Node::node)
            .distinct()
            .collect(Collectors.toList());
    }

    /**
     * One line per node and JVM, the rows that did not pass under it, the verdict last. What the
     * tasks and YARN gave is printed as {@link PrintableText#shown} has it: a node's report may
     * quote any path of that node.
     */
    String toTable() {
        int width = nodes.stream()
                        .mapToInt(node -> PrintableText.shown(node.node()).length())
                        .max()
                        .orElse(4);
        String format = "%-" + Math.max(width, 4) + "s  %-6s  %s%n";
        StringBuilder text = new StringBuilder("Cofferlink cluster check\n");
        text.append(String.format(format, "node", "JVM", "result"));
        for (Node node : nodes) {
            String result = node.missing()
                                .map(why -> "FAIL: " + PrintableText.shown(why))
                                .orElse(node.passed() ? "ok" : "FAIL");
            text.append(String.format(
                format, PrintableText.shown(node.node()), node.bits() + "-bit", result));
            for (Problem problem : node.problems()) {
                text.append("    ")
                    .append(PrintableText.shown(problem.name()))
                    .append(": ")
                    .append(PrintableText.shown(problem.status()))
                    .append(": ")
                    .append(PrintableText.shown(problem.value()))
                    .append('\n');
                if (!problem.advice().isEmpty()) {
                    text.append("      -> ")
                        .append(PrintableText.shown(problem.advice()))
                        .append('\n');
                }
            }
        }
        if (!jobs.isEmpty()) {
            text.append("Jobs:\n");
            for (JobRun job : jobs) {
                text.append("  ").append(PrintableText.shown(job.summary())).append('\n');
                for (String line : job.diagnostics().split("\n")) {
                    if (!line.isBlank()) {
                        text.append("      ").append(PrintableText.shown(line)).append('\n');
                    }
                }
            }
        }
        List<String> failed = failedNodes();
        if (nodes.isEmpty()) {
            text.append("Result: no running NodeManager was found.\n");
        } else if (failed.isEmpty() && !complete()) {
            text.append("Result: no NodeManager failed, but not every check ran (see \"not"
                + " tried\").\n");
        } else if (failed.isEmpty()) {
            text.append("Result: a substitution would work on every NodeManager.\n");
        } else {
            text.append("Result: a substitution would NOT work on ")
                .append(failed.size())
                .append(failed.size() == 1 ? " NodeManager: " : " NodeManagers: ")
                .append(failed.stream().map(PrintableText::shown).collect(Collectors.joining(", ")))
                .append(".\n");
        }
        return text.toString();
    }

    /** One JSON object on one line; each reported node carries its task's whole report. */
    String toJson() {
        StringBuilder json = new StringBuilder("{\"schemaVersion\":")
                                 .append(SCHEMA_VERSION)
                                 .append(",\"passed\":")
                                 .append(passed())
                                 .append(",\"complete\":")
                                 .append(complete())
                                 .append(",\"nodes\":[");
        String separator = "";
        for (Node node : nodes) {
            json.append(separator)
                .append("{\"node\":")
                .append(PrintableText.jsonString(node.node()))
                .append(",\"bits\":")
                .append(node.bits())
                .append(",\"passed\":")
                .append(node.passed())
                .append(",\"missing\":")
                .append(node.missing().map(PrintableText::jsonString).orElse("null"))
                .append(",\"report\":")
                .append(node.reportJson().orElse("null"))
                .append('}');
            separator = ",";
        }
        json.append("],\"jobs\":[");
        separator = "";
        for (JobRun job : jobs) {
            json.append(separator)
                .append("{\"id\":")
                .append(PrintableText.jsonString(job.id))
                .append(",\"bits\":")
                .append(job.bits)
                .append(",\"try\":")
                .append(job.attempt)
                .append(",\"state\":")
                .append(PrintableText.jsonString(job.state))
                .append(",\"killedAfterSeconds\":")
                .append(job.killedAfterSeconds.isPresent()
                        ? Long.toString(job.killedAfterSeconds.getAsLong())
                        : "null")
                .append(",\"diagnostics\":")
                .append(PrintableText.jsonString(job.diagnostics))
                .append('}');
            separator = ",";
        }
        return json.append("]}").toString();
    }
}
