package com.halvoren.connector.common.hvwallet.check.node;

import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport.Status;
import java.time.Instant;
import java.util.Optional;

/** Node reports made row by row as the node check makes them, for tests in other packages. */
public final class NodeReports {
    private NodeReports() {}

    /** A report without rows yet; see NodeCheckReport's fields for the arguments. */
    public static NodeCheckReport of(String version, Optional<String> host, Instant time,
        Optional<NodeCheckReport.Origin> origin) {
        return new NodeCheckReport(version, host, time, origin);
    }

    /** Adds a row to {@code report}, as a check adds it. */
    public static void add(
        NodeCheckReport report, String name, Status status, String value, String advice) {
        report.add(name, status, value, advice);
    }
}
