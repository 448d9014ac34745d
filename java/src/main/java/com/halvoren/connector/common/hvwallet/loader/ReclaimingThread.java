package com.halvoren.connector.common.hvwallet.loader;

import java.nio.file.Path;
import java.util.function.BiConsumer;

/**
 * Takes the lock of a private directory once the library is loaded from it, and then makes one
 * reclaiming pass over the user's directory (see {@link Leftovers}): on a daemon thread of its
 * own, off the load's way. Neither step is needed for the load itself: a private directory
 * without a lock file is never reclaimed, so the lock may come after the load, and what the pass
 * costs is no part of what the load costs. The file channel and lock classes that both steps
 * need, a millisecond and more of a fresh JVM, are read on this thread too.
 *
 * <p>A JVM killed before the thread took its lock leaves a directory without one, which stays
 * (see docs/deploying.md for such directories).
 */
final class ReclaimingThread extends Thread {
    /** The thread's name, by which tests wait for its end. */
    static final String NAME = "Cofferlink reclaimer";

    private final Path directory;
    private final Path userDirectory;
    private final long pid;
    private final long effectiveUid;
    /** Told of each name the pass reads (see {@link Leftovers#reclaim}); null but in tests. */
    private final BiConsumer<Path, String> lookedAt;
    /** Kept while the JVM runs, through the loaded {@link PrivateCopy}, which keeps this thread. */
    private volatile JvmLock lock;

    private ReclaimingThread(Path directory, Path userDirectory, long pid, long effectiveUid,
        BiConsumer<Path, String> lookedAt) {
        super(NAME);
        setDaemon(true);
        this.directory = directory;
        this.userDirectory = userDirectory;
        this.pid = pid;
        this.effectiveUid = effectiveUid;
        this.lookedAt = lookedAt;
    }

    /**
     * Starts the thread for {@code directory}, from which the library was loaded, in
     * {@code userDirectory}, for the process {@code pid}, with {@code lookedAt} told of each name
     * its pass reads (null but in tests); null where the JVM cannot start a thread: the directory
     * then stays without a lock, and the load goes on.
     */
    static ReclaimingThread start(Path directory, Path userDirectory, long pid, long effectiveUid,
        BiConsumer<Path, String> lookedAt) {
        ReclaimingThread thread =
            new ReclaimingThread(directory, userDirectory, pid, effectiveUid, lookedAt);
        try {
            thread.start();
        } catch (OutOfMemoryError noThread) {
            return null;
        }
        return thread;
    }

    @Override
    public void run() {
        String jvmPart = LockFileName.jvmPart(pid);
        if (jvmPart == null) {
            return;
        }
        // The JVM's exit waits for the lock file, so that its deletion at exit does not come
        // before it; a JVM that is exiting already gets none.
        LockTaking taking = new LockTaking();
        try {
            Runtime.getRuntime().addShutdownHook(taking);
        } catch (IllegalStateException exiting) {
            return;
        }
        try {
            // Registered after the load's own files, so deleted first at exit: the directory
            // stands without it only between the two deletions.
            LockFileName.of(directory, jvmPart).toFile().deleteOnExit();
            lock = JvmLock.take(directory, jvmPart);
        } finally {
            taking.done();
        }
        Leftovers.reclaim(userDirectory, jvmPart, effectiveUid, lookedAt);
    }

    /** A shutdown hook that returns once the lock file is made (or was not). */
    private static final class LockTaking extends Thread {
        /** Guarded by this. */
        private boolean done;

        synchronized void done() {
            done = true;
            notifyAll();
        }

        @Override
        public synchronized void run() {
            while (!done) {
                try {
                    wait();
                } catch (InterruptedException e) {
                    // The exit goes on once the lock file is made.
                }
            }
        }
    }
}
