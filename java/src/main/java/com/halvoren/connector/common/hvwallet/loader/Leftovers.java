package com.halvoren.connector.common.hvwallet.loader;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryIteratorException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;
import java.util.function.BiConsumer;

/**
 * Removes from the user's directory (see {@link WorkDirectory#userDirectory}) the private
 * directories of JVMs that are gone: a JVM killed with SIGKILL (by the OOM killer, or by YARN
 * pre-empting its task) runs no exit hook and leaves its directory with its copy of the library.
 * Whether a directory's JVM is gone is told by its lock file alone (see {@link JvmLock}), never by
 * the files' ages: a JVM may run for weeks.
 *
 * <p>What one pass costs is bounded, whatever the directory holds: it reads at most
 * {@link #NAMES_PER_PASS} names, passes over by name alone every entry but another JVM's lock
 * file, and tries at most {@link #LOCKS_PER_PASS} locks; what it does not reach is left for later
 * loads. Other users' entries are never seen: they cannot write the user's directory. A directory
 * without a lock file is never removed (nothing tells whether its JVM still runs), nor one of
 * another owner, nor one holding anything but plain files and links. Reclaiming is best effort:
 * what fails stays for a later load, and never fails this one.
 */
final class Leftovers {
    static final int NAMES_PER_PASS = 4096;
    static final int LOCKS_PER_PASS = 256;

    /** Channels that must never be closed, nor collected (see reclaimIfDead). */
    private static final List<FileChannel> KEPT_OPEN = new ArrayList<>();

    private Leftovers() {}

    /**
     * One pass over {@code userDirectory}, which only this JVM's user can change, skipping the
     * lock files of this JVM's part {@code ownJvmPart}; {@code lookedAt}, where not null, is told
     * of each name the pass reads, with the directory it read it from (tests count them).
     */
    static void reclaim(Path userDirectory, String ownJvmPart, long effectiveUid,
        BiConsumer<Path, String> lookedAt) {
        String ownSuffix = ".".concat(ownJvmPart);
        int names = 0;
        int locks = 0;
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(userDirectory)) {
            for (Path entry : entries) {
                if (++names > NAMES_PER_PASS) {
                    return;
                }
                String name = entry.getFileName().toString();
                if (lookedAt != null) {
                    lookedAt.accept(userDirectory, name);
                }
                String directory = LockFileName.privateDirectoryOf(name);
                if (directory == null || name.endsWith(ownSuffix)) {
                    continue;
                }
                if (++locks > LOCKS_PER_PASS) {
                    return;
                }
                reclaimIfDead(userDirectory.resolve(directory), entry, effectiveUid);
            }
        } catch (IOException | DirectoryIteratorException e) {
            // Left for a later load.
        }
    }

    private static void reclaimIfDead(Path directory, Path lockFile, long effectiveUid) {
        FileChannel channel;
        try {
            channel =
                FileChannel.open(lockFile, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS);
        } catch (IOException e) {
            return;
        }
        try {
            FileLock lock = channel.tryLock();
            if (lock != null) {
                removeDead(directory, lockFile, effectiveUid);
            }
        } catch (OverlappingFileLockException e) {
            // This JVM holds a lock on the file: another connector copy's pass is removing it, or
            // the file is this JVM's own under another part, its system property having been
            // replaced. Closing the channel would drop that lock, so it stays open.
            keptOpen(channel);
            return;
        } catch (IOException e) {
            // Left for a later load.
        }
        try {
            channel.close();
        } catch (IOException e) {
            // Nothing was locked through it that its closing could drop.
        }
    }

    private static synchronized void keptOpen(FileChannel channel) {
        KEPT_OPEN.add(channel);
    }

    /**
     * Removes what a dead JVM left, while its lock is held; the lock file goes last, so that a
     * load looking at it meanwhile finds it held. Links are removed, never followed.
     */
    private static void removeDead(Path directory, Path lockFile, long effectiveUid)
        throws IOException {
        FileIdentity identity;
        try {
            identity = FileIdentity.of(directory);
        } catch (NoSuchFileException e) {
            // A pass that was cut short removed the directory and not yet its lock file.
            identity = null;
        }
        if (identity != null) {
            if (!identity.isDirectory() || identity.uid() != effectiveUid) {
                return;
            }
            String[] names = directory.toFile().list();
            if (names == null) {
                return;
            }
            List<Path> files = new ArrayList<>(names.length);
            for (String name : names) {
                Path file = directory.resolve(name);
                if (FileIdentity.of(file).isDirectory()) {
                    return;
                }
                files.add(file);
            }
            for (Path file : files) {
                Files.deleteIfExists(file);
            }
            Files.deleteIfExists(directory);
        }
        Files.deleteIfExists(lockFile);
    }
}
