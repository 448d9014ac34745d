package com.halvoren.connector.common.hvwallet.loader;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * The lock file by which a private directory says that its JVM still runs: the JVM holds a lock
 * on it while it runs, and the kernel drops that lock when the JVM ends, however it ends. A
 * directory whose lock another JVM can take is therefore a dead JVM's (see {@link Leftovers}).
 * Its name is {@link LockFileName}'s.
 *
 * <p>The file is made and locked under another name and only then renamed to the name that
 * reclaiming looks for: a lock file seen under that name is locked already.
 */
final class JvmLock {
    private static final String UNLOCKED_SUFFIX = ".new";

    /** Holds the lock while it is open and reachable. */
    private final FileChannel channel;

    private JvmLock(FileChannel channel) {
        this.channel = channel;
    }

    /**
     * Makes the lock file of the private directory {@code directory}, beside it, and holds its
     * lock; null where that fails or the file system gives no locks (then the directory is never
     * reclaimed). Never fails the load.
     */
    static JvmLock take(Path directory, String jvmPart) {
        Path file = LockFileName.of(directory, jvmPart);
        Path unlocked = file.resolveSibling(file.getFileName().toString().concat(UNLOCKED_SUFFIX));
        FileChannel channel;
        try {
            channel =
                FileChannel.open(unlocked, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
        } catch (IOException | RuntimeException e) {
            return null;
        }
        try {
            // java.io's rename(2), not Files.move, whose first use loads classes of its own.
            if (channel.tryLock() != null && unlocked.toFile().renameTo(file.toFile())) {
                return new JvmLock(channel);
            }
        } catch (IOException | OverlappingFileLockException e) {
            // No lock: the directory stays, unreclaimed.
        }
        try {
            channel.close();
            Files.deleteIfExists(unlocked);
        } catch (IOException e) {
            // An unlocked file under the name being made is never taken for a lock file.
        }
        return null;
    }
}
