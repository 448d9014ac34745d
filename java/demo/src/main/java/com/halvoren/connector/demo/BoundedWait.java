package com.halvoren.connector.demo;

import java.util.concurrent.TimeUnit;

/** Waiting for a client process that the demo started, within a time limit. */
final class BoundedWait {
    private BoundedWait() {}

    /**
     * The process's exit status, or -1 when it did not end in time and was killed with its
     * descendants (a shell's commands would otherwise run on).
     */
    static int exitStatus(Process process, long timeoutSeconds) throws InterruptedException {
        if (process.waitFor(timeoutSeconds, TimeUnit.SECONDS)) {
            return process.exitValue();
        }
        process.descendants().forEach(ProcessHandle::destroyForcibly);
        process.destroyForcibly().waitFor();
        return -1;
    }
}
