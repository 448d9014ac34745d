package com.halvoren.connector.demo;

import java.io.PrintStream;
import java.util.List;
import java.util.logging.LogManager;

/**
 * The cluster check on a mini cluster with two broken NodeManagers among three: one whose
 * containers see no wallet installation, one whose local directories are mounted noexec. Records
 * what the check reported (a {@link RunRecord}) for the tests that judge it: it must fail and
 * name exactly those two, each with its own reason. Started by tests/yarn/check_yarn.sh as
 * scripts/lib/yarn-cluster.sh starts the demo (--broken-nodes).
 */
final class BrokenNodesCheck {
    private static final int HEALTHY = 0;
    private static final int BARE = 1;
    private static final int NOEXEC = 2;
    /** One of the demo wallet's items: each task resolves it (--item with --cluster). */
    private static final String ITEM = "com.halvoren.LDAP";

    private BrokenNodesCheck() {}

    static int run(DemoOptions options, PrintStream out) throws Exception {
        LogManager.getLogManager().reset();
        RunRecord record = RunRecord.create(options.record(), List.of(RunRecord.BROKEN_NODES));
        StepClock steps = new StepClock(out);
        options.earlierSteps().forEach(steps::addEarlier);
        Cluster cluster = steps.time(
            "Start the YARN mini cluster (3 NodeManagers: healthy, no wallet installation, noexec)",
            ()
                -> Cluster.start(options.work(), "HVWALLET_STANDIN_STORE=" + options.walletStore(),
                    3, BARE, NOEXEC));
        String healthy = cluster.nodeId(HEALTHY);
        String bare = cluster.nodeId(BARE);
        String noexec = cluster.nodeId(NOEXEC);
        out.println(
            "  healthy " + healthy + ", no wallet installation " + bare + ", noexec " + noexec);
        RunRecord.Part part = record.part("broken-nodes")
                                  .fact("healthy", healthy)
                                  .fact("bare", bare)
                                  .fact("noexec", noexec)
                                  .fact("item", ITEM);
        ClusterCheckRun check =
            ClusterCheckRun.prepare(cluster.clientConfiguration(), options.work(), "cluster-check");
        ClusterCheckRun.Outcome outcome = steps.time("Run the cluster check (check --cluster)",
            () -> check.run(List.of("--item", ITEM), options.jobTimeoutSeconds()));
        out.print(outcome.output());
        part.fact("status", outcome.status())
            .text("report.txt", outcome.output())
            .text("progress.txt", outcome.errors())
            .text("hadoop.log", outcome.log());
        out.println();
        steps.print();
        return 0;
    }
}
