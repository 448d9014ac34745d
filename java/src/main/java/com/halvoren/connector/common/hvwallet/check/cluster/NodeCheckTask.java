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
 * limits, its JVM), with the item the check was asked for, and writes its {@link TaskResult} as
 * one line: the NodeManager it ran on (host:port, as the NodeManager tells its containers), the
 * one it was meant for, whether the node passed, the report as JSON and each row that did not
 * pass.
 */
public final class NodeCheckTask extends Mapper<NullWritable, Text, NullWritable, Text> {
    @Override
    protected void map(NullWritable key, Text meantFor, Context context)
        throws IOException, InterruptedException {
        NodeCheckReport report =
            NodeCheck.run(Optional.ofNullable(context.getConfiguration().get(ClusterCheck.ITEM)));
        String ranOn = System.getenv("NM_HOST") + ":" + System.getenv("NM_PORT");
        context.write(NullWritable.get(), line(ranOn, meantFor.toString(), report));
    }

    /** The line of a task that ran on {@code ranOn}, meant for {@code meantFor}. */
    static Text line(String ranOn, String meantFor, NodeCheckReport report) {
        return new Text(TaskResult.of(ranOn, meantFor, report).toLine());
    }
}
