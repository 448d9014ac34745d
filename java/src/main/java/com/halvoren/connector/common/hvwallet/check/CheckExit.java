package com.halvoren.connector.common.hvwallet.check;

/**
 * The checks' exit statuses, as monitoring plugins give them, so that a monitor reads a node
 * where not every check ran as unknown, not as healthy.
 */
public final class CheckExit {
    /** Every check ran and passed. */
    public static final int PASSED = 0;
    /** A check failed, or the check itself could not run (no cluster to reach, say). */
    public static final int FAILED = 1;
    /** The command line names no check to run. */
    public static final int USAGE = 2;
    /** No check failed, but not every one ran ("not tried"). */
    public static final int INCOMPLETE = 3;

    private CheckExit() {}

    public static int of(boolean passed, boolean complete) {
        if (!passed) {
            return FAILED;
        }
        return complete ? PASSED : INCOMPLETE;
    }
}
