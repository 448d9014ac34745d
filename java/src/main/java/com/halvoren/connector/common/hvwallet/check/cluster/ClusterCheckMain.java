package com.halvoren.connector.common.hvwallet.check.cluster;

import com.halvoren.connector.common.hvwallet.check.CheckExit;
import com.halvoren.connector.common.hvwallet.check.NodeCheckMain;
import java.io.IOException;
import java.util.Optional;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.conf.Configured;
import org.apache.hadoop.util.Tool;
import org.apache.hadoop.util.ToolRunner;

/**
 * {@code check --cluster}, a Hadoop tool: the cluster's configuration as `hadoop jar` gives it
 * (the configuration directory on the class path), then Hadoop's generic options from the
 * command line, which ToolRunner hands to GenericOptionsParser (-D, -conf, -fs, -libjars,
 * -files, ... as in any Hadoop tool); the report on standard output, progress on standard
 * error. Kept apart from {@link NodeCheckMain}, which must load where Hadoop's classes are
 * missing.
 */
public final class ClusterCheckMain extends Configured implements Tool {
    /** What GenericOptionsParser sets once it has parsed; job submission warns without it. */
    private static final String GENERIC_OPTIONS_PARSED =
        "mapreduce.client.genericoptionsparser.used";

    private final NodeCheckMain.Cluster options;
    private final Optional<String> item;
    private final boolean json;

    private ClusterCheckMain(NodeCheckMain.Cluster options, Optional<String> item, boolean json) {
        this.options = options;
        this.item = item;
        this.json = json;
    }

    /**
     * Runs the cluster check that {@code options} describe, resolving {@code item} in each task
     * where one is given; the report on standard output (as JSON with {@code json}), progress on
     * standard error.
     *
     * @return the check's exit status ({@link CheckExit})
     */
    public static int run(NodeCheckMain.Cluster options, Optional<String> item, boolean json) {
        try {
            return ToolRunner.run(new Configuration(), new ClusterCheckMain(options, item, json),
                options.genericOptions().toArray(new String[0]));
        } catch (Exception e) {
            // Only the parser of the generic options gets here (a -libjars or -files entry
            // that does not exist, say): the check itself returns its status.
            System.err.println("check: " + e.getMessage());
            System.err.println(NodeCheckMain.usage());
            return CheckExit.USAGE;
        }
    }

    @Override
    public int run(String[] rest) {
        // The parser stops at the first word it does not know; NodeCheckMain hands it only the
        // generic options, so anything left over, or no mark of a parse, is its complaint.
        if (rest.length > 0 || !getConf().getBoolean(GENERIC_OPTIONS_PARSED, false)) {
            System.err.println("check: Hadoop's generic options could not be parsed"
                + (rest.length > 0 ? ", from \"" + rest[0] + "\" on" : " (see above)"));
            System.err.println(NodeCheckMain.usage());
            return CheckExit.USAGE;
        }
        ClusterCheckReport report;
        try {
            report = new ClusterCheck(getConf(), System.err)
                         .run(options.i386JavaHome(), item, options.timeoutSeconds());
        } catch (ResourceManagerConnection.Unreachable e) {
            System.err.println("check: " + e.getMessage());
            return CheckExit.FAILED;
        } catch (IOException | RuntimeException e) {
            // A RuntimeException too: YARN's clients raise one for a configuration they refuse.
            System.err.println("check: the cluster check could not run: " + e.getMessage());
            return CheckExit.FAILED;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            System.err.println("check: interrupted");
            return CheckExit.FAILED;
        }
        System.out.print(json ? report.toJson() + "\n" : report.toTable());
        return CheckExit.of(report.passed(), report.complete());
    }
}
