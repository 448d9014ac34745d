package com.halvoren.connector.common.hvwallet.check.cluster;

import java.io.DataInput;
import java.io.DataOutput;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.io.NullWritable;
import org.apache.hadoop.io.Text;
import org.apache.hadoop.io.Writable;
import org.apache.hadoop.mapreduce.InputFormat;
import org.apache.hadoop.mapreduce.InputSplit;
import org.apache.hadoop.mapreduce.JobContext;
import org.apache.hadoop.mapreduce.RecordReader;
import org.apache.hadoop.mapreduce.TaskAttemptContext;

/**
 * The cluster check's input: one split per NodeManager, placed on that NodeManager's host, each
 * holding one record, the NodeManager it was meant for. Nothing is read from a file system.
 */
public final class NodeSplits extends InputFormat<NullWritable, Text> {
    /** The NodeManagers, as host:port, comma-separated. */
    static final String NODES = "cofferlink.cluster-check.nodes";

    @Override
    public List<InputSplit> getSplits(JobContext context) {
        List<InputSplit> splits = new ArrayList<>();
        for (String node : context.getConfiguration().getTrimmedStrings(NODES)) {
            splits.add(new NodeSplit(node));
        }
        return splits;
    }

    @Override
    public RecordReader<NullWritable, Text> createRecordReader(
        InputSplit split, TaskAttemptContext context) {
        return new OneRecord();
    }

    static void setNodes(Configuration configuration, List<String> nodes) {
        configuration.setStrings(NODES, nodes.toArray(new String[0]));
    }

    /** One NodeManager (host:port); its location is the host. */
    public static final class NodeSplit extends InputSplit implements Writable {
        private String node = "";

        /** For the framework, which reads the split's fields afterwards. */
        public NodeSplit() {}

        NodeSplit(String node) {
            this.node = node;
        }

        String node() {
            return node;
        }

        @Override
        public long getLength() {
            return 1;
        }

        @Override
        public String[] getLocations() {
            int colon = node.lastIndexOf(':');
            return new String[] {colon < 0 ? node : node.substring(0, colon)};
        }

        @Override
        public void write(DataOutput out) throws IOException {
            Text.writeString(out, node);
        }

        @Override
        public void readFields(DataInput in) throws IOException {
            node = Text.readString(in);
        }
    }

    /** The split's node, once. */
    private static final class OneRecord extends RecordReader<NullWritable, Text> {
        private final Text value = new Text();
        private boolean given;
        private boolean read;

        @Override
        public void initialize(InputSplit split, TaskAttemptContext context) {
            value.set(((NodeSplit) split).node());
            given = true;
        }

        @Override
        public boolean nextKeyValue() {
            if (!given || read) {
                return false;
            }
            read = true;
            return true;
        }

        @Override
        public NullWritable getCurrentKey() {
            return NullWritable.get();
        }

        @Override
        public Text getCurrentValue() {
            return value;
        }

        @Override
        public float getProgress() {
            return read ? 1 : 0;
        }

        @Override
        public void close() {}
    }
}
