package com.halvoren.connector.common.hvwallet.check.cluster;

import com.halvoren.connector.common.hvwallet.check.node.NodeCheck;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport;
import java.io.IOException;
import java.util.Optional;
import org.apache.hadoop.io.NullWritable;
import org.apache.hadoop.io.Text;
import org.apache.hadoop.mapreduce.Mapper;

/**
 * The cluster check's task: runs the node check in its container (its work directory, its
 * limits, its JVM), with the item the check was asked for, and writes one line: the NodeManager it
 * ran on (host:port, as the NodeManager tells its containers), then, tab-separated, the one it was
 * meant for, whether the node passed, the report as JSON (one line, its tabs escaped) and each row
 * that did not pass as four fields (name, status, text, advice; tabs and line ends made blanks).
 */
public final class NodeCheckTask extends Mapper<NullWritable, Text, Text, Text> {
    static final char SEPARATOR = '\t';

    @Override
    protected void map(NullWritable key, Text meantFor, Context context)
        throws IOException, InterruptedException {
        NodeCheckReport report =
            NodeCheck.run(Optional.ofNullable(context.getConfiguration().get(ClusterCheck.ITEM)));
        String ranOn = System.getenv("NM_HOST") + ":" + System.getenv("NM_PORT");
        context.write(new Text(ranOn), result(meantFor.toString(), report));
    }

    /** The line's fields after the node it ran on, which the output format puts first. */
    static Text result(String meantFor, NodeCheckReport report) {
        StringBuilder line = new StringBuilder(meantFor)
                                 .append(SEPARATOR)
                                 .append(report.passed())
                                 .append(SEPARATOR)
                                 .append(report.toJson());
        for (NodeCheckReport.Row row : report.rows()) {
            if (row.status() == NodeCheckReport.Status.FAIL
                || row.status() == NodeCheckReport.Status.NOT_TRIED) {
                for (String field :
                    new String[] {row.name(), row.status().label(), row.value(), row.advice()}) {
                    line.append(SEPARATOR).append(flat(field));
                }
            }
        }
        return new Text(line.toString());
    }

    private static String flat(String text) {
        return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    }
}
