package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.testing.ConnectorClasses;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Outcome;
import com.halvoren.connector.testing.OwnedDirectory;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.function.BiConsumer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * What a load's reclaiming pass removes and what it leaves, and what it looks at to decide, as
 * other local users, killed JVMs and JVMs in pid namespaces of their own leave a shared work
 * directory. In-process loads use a Cofferlink of their own, defined by a class loader of its own,
 * and wait for its reclaiming thread; the test JVM runs as root, so its user's directory is
 * "cofferlink-0".
 */
class LeftoversTest {
    private static final int OTHER_UID = 65534;
    private static final String USER_DIRECTORY = "cofferlink-0";
    /** A JVM part of lock file names that no JVM here has. */
    private static final String OTHER_JVM = "jvm-4242-0123456789abcdef.lock";

    /** What a load may find in its user's directory or beside it, and whether it must go. */
    enum Leftover {
        KILLED_JVMS_DIRECTORY(true),
        /** Of a JVM in another pid namespace that had this JVM's process ID. */
        KILLED_JVM_WITH_THIS_PROCESS_ID(true),
        /** The link goes; what it leads to stays. */
        KILLED_JVMS_DIRECTORY_WITH_A_LINK(true),
        /** Left by a pass that was cut short after it removed the directory. */
        LOCK_FILE_WITHOUT_ITS_DIRECTORY(true),
        /** In that user's own directory, and in the layout of earlier releases. */
        ANOTHER_USERS_KILLED_JVMS_DIRECTORY(false),
        /** Beside it and in it. */
        NOTES_DIRECTORY_WITH_AN_UNLOCKED_LOCK_FILE(false),
        /** Its JVM may still run: nothing tells. */
        DIRECTORY_WITHOUT_A_LOCK_FILE(false),
        KILLED_JVMS_DIRECTORY_HOLDING_A_DIRECTORY(false),
        /** A private directory of an earlier release, with its lock file inside. */
        EARLIER_RELEASES_DIRECTORY(false);

        final boolean reclaimed;

        Leftover(boolean reclaimed) {
            this.reclaimed = reclaimed;
        }

        /**
         * Lays the case out in {@code work} (root's, sticky), whose user's directory is
         * {@code own}; returns what must go (or stay) and, apart, what must stay in any case.
         */
        void layOut(Path work, Path own, List<Path> judged, List<Path> kept) throws IOException {
            switch (this) {
                case KILLED_JVMS_DIRECTORY:
                    judged.addAll(killedJvm(own, "cofferlink11", OTHER_JVM, 0));
                    return;
                case KILLED_JVM_WITH_THIS_PROCESS_ID:
                    judged.addAll(killedJvm(own, "cofferlink12",
                        "jvm-" + ProcessHandle.current().pid() + "-00000000000000ff.lock", 0));
                    return;
                case KILLED_JVMS_DIRECTORY_WITH_A_LINK:
                    Path victim = Files.writeString(work.getParent().resolve("victim"), "kept");
                    judged.addAll(killedJvm(own, "cofferlink13", OTHER_JVM, 0));
                    judged.add(Files.createSymbolicLink(judged.get(0).resolve("link"), victim));
                    kept.add(victim);
                    return;
                case LOCK_FILE_WITHOUT_ITS_DIRECTORY:
                    judged.add(Files.createFile(own.resolve("cofferlink14." + OTHER_JVM)));
                    return;
                case ANOTHER_USERS_KILLED_JVMS_DIRECTORY:
                    Path theirs = OwnedDirectory.create(
                        work.resolve("cofferlink-" + OTHER_UID), OTHER_UID, "rwx------", false);
                    judged.addAll(killedJvm(theirs, "cofferlink15", OTHER_JVM, OTHER_UID));
                    judged.add(theirs);
                    Path earlier = OwnedDirectory.create(
                        work.resolve("cofferlink16"), OTHER_UID, "rwx------", false);
                    judged.add(earlier);
                    judged.add(
                        owned(Files.createFile(earlier.resolve("jvm-4242.lock")), OTHER_UID));
                    judged.addAll(killedJvm(work, "cofferlink20", OTHER_JVM, OTHER_UID));
                    judged.addAll(killedJvm(own, "cofferlink21", OTHER_JVM, OTHER_UID));
                    return;
                case NOTES_DIRECTORY_WITH_AN_UNLOCKED_LOCK_FILE:
                    Path notes = Files.createDirectory(own.resolve("cofferlink-notes"));
                    judged.add(notes);
                    judged.add(Files.createFile(notes.resolve("jvm-4242.lock")));
                    judged.add(Files.createFile(notes.resolve(OTHER_JVM)));
                    judged.add(Files.createFile(own.resolve("cofferlink-notes." + OTHER_JVM)));
                    return;
                case DIRECTORY_WITHOUT_A_LOCK_FILE:
                    Path lockless = Files.createDirectory(own.resolve("cofferlink17"));
                    judged.add(lockless);
                    judged.add(Files.createFile(lockless.resolve("libCofferlink.so")));
                    return;
                case KILLED_JVMS_DIRECTORY_HOLDING_A_DIRECTORY:
                    judged.addAll(killedJvm(own, "cofferlink18", OTHER_JVM, 0));
                    judged.add(Files.createDirectory(judged.get(0).resolve("inner")));
                    return;
                case EARLIER_RELEASES_DIRECTORY:
                    Path flat = Files.createDirectory(work.resolve("cofferlink19"));
                    judged.add(flat);
                    judged.add(Files.createFile(flat.resolve("jvm-4242.lock")));
                    judged.add(Files.createFile(flat.resolve("libCofferlink.so")));
                    return;
            }
            throw new AssertionError(this);
        }
    }

    @ParameterizedTest
    @EnumSource(Leftover.class)
    void passRemovesOnlyWhatAKilledJvmOfThisUserLeft(Leftover leftover, @TempDir Path temp)
        throws Exception {
        Path work = OwnedDirectory.create(temp.resolve("work"), 0, "rwxrwxrwx", true);
        Path own = OwnedDirectory.create(work.resolve(USER_DIRECTORY), 0, "rwx------", false);
        List<Path> judged = new ArrayList<>();
        List<Path> kept = new ArrayList<>();
        leftover.layOut(work, own, judged, kept);

        load(work, null);

        for (Path path : judged) {
            assertEquals(!leftover.reclaimed, Files.exists(path, LinkOption.NOFOLLOW_LINKS),
                path.toString());
        }
        for (Path path : kept) {
            assertTrue(Files.exists(path), path.toString());
        }
    }

    /**
     * In a child JVM whose work directory is a tmpfs of a private mount namespace, so that the
     * decoys go with the namespace.
     */
    @Test
    void anotherUsersDecoysInTheWorkDirectoryAreNeverLookedAt(@TempDir Path temp) throws Exception {
        Files.setPosixFilePermissions(temp, PosixFilePermissions.fromString("rwxr-xr-x"));
        Path work = Files.createDirectory(temp.resolve("work"));
        int decoys = 100_000;
        // As that user makes them: directories named as private directories, the first ones
        // with a killed JVM's lock file in them and beside them.
        String decoysMade = "cd \"$1\" && seq -f cofferlink%.0f " + decoys + " | xargs mkdir"
            + " && for i in 1 2 3; do : > cofferlink$i/jvm-7.lock"
            + " && : > cofferlink$i.jvm-7-0000000000000007.lock; done";
        Outcome outcome =
            new JvmCommand()
                .inPrivateMountNamespaceAfter("mount -t tmpfs -o mode=1777 tmpfs '" + work
                    + "' && setpriv --reuid=" + OTHER_UID + " --regid=" + OTHER_UID
                    + " --clear-groups sh -ec '" + decoysMade + "' sh '" + work + "'")
                .withProperty(WorkDirectory.PROPERTY, work.toString())
                .run(WorkDirectoryScenarios.class, "countNamesRead");

        assertEquals(0, outcome.exitCode(), outcome.output());
        assertEquals(
            List.of(WorkDirectoryScenarios.NAMES_READ + work.resolve(USER_DIRECTORY) + " 2",
                WorkDirectoryScenarios.ENTRIES + (decoys + 3 + 1),
                WorkDirectoryScenarios.ENTRIES + "1"),
            lines(outcome, WorkDirectoryScenarios.NAMES_READ, WorkDirectoryScenarios.ENTRIES),
            "what the pass read: only the user's directory, its own directory and lock file; "
                + "then the work directory's entries and the first decoy's");
    }

    /** Own leftovers are dealt with a bounded number at a time, whatever their number. */
    @Test
    void onePassReadsAndTriesABoundedNumberOfEntries(@TempDir Path own) throws Exception {
        int lockless = 10_000;
        for (int i = 0; i < lockless; i++) {
            Files.createDirectory(own.resolve("cofferlink" + (1_000_000 + i)));
        }
        List<String> namesRead = new ArrayList<>();

        load(own, (directory, name) -> namesRead.add(name));

        assertEquals(Leftovers.NAMES_PER_PASS, namesRead.size());
        assertEquals(lockless, directories(own) - 1, "a directory without a lock file went");
    }

    @Test
    void deadJvmsDirectoriesGoABoundedNumberAPass(@TempDir Path own) throws Exception {
        int dead = Leftovers.LOCKS_PER_PASS + 44;
        for (int i = 0; i < dead; i++) {
            killedJvm(own, "cofferlink" + (1_000_000 + i), OTHER_JVM, 0);
        }

        load(own, null);
        assertEquals(dead - Leftovers.LOCKS_PER_PASS + 1, directories(own), "after one pass");
        load(own, null);
        assertEquals(2, directories(own), "after two passes, only the two loads' directories");
    }

    /**
     * JVMs in pid namespaces of their own get the same process IDs: the second one must not take
     * the first one's lock file for its own.
     */
    @Test
    void killedJvmOfAnotherPidNamespaceIsReclaimedByAJvmWithItsProcessId(@TempDir Path work)
        throws Exception {
        JvmCommand inNamespace =
            new JvmCommand()
                .through("unshare", "--pid", "--fork", "--mount-proc", "--kill-child")
                .withProperty(WorkDirectory.PROPERTY, work.toString());

        Outcome first = inNamespace.run(WorkDirectoryScenarios.class, "loadAndHalt");
        Path killed = Path.of(line(first, WorkDirectoryScenarios.LOADED_FROM));
        assertTrue(Files.isDirectory(killed), first.output());
        Outcome second = inNamespace.run(WorkDirectoryScenarios.class, "loadAndHalt");

        assertEquals(line(first, WorkDirectoryScenarios.PID),
            line(second, WorkDirectoryScenarios.PID), "the two JVMs' process IDs");
        assertFalse(Files.exists(killed), "the killed JVM's directory stayed: " + second.output());
        Path live = Path.of(line(second, WorkDirectoryScenarios.LOADED_FROM));
        assertTrue(Files.isDirectory(live), second.output());
    }

    /**
     * A JVM whose system property of its lock files' part was replaced between two loads finds
     * its first copy's lock file under another part: it must not drop that lock by looking.
     */
    @Test
    void lockFileOfThisJvmUnderAnotherPartStaysLocked(@TempDir Path work) throws Exception {
        Path first = load(work, null);
        Path lockFile = null;
        try (var entries = Files.list(work)) {
            for (Path entry : (Iterable<Path>) entries::iterator) {
                if (entry.getFileName().toString().startsWith(first.getFileName() + ".jvm-")) {
                    lockFile = entry;
                }
            }
        }
        assertTrue(lockFile != null, "no lock file beside " + first);
        String part = System.getProperty(LockFileName.PROPERTY);
        System.setProperty(LockFileName.PROPERTY,
            "jvm-" + ProcessHandle.current().pid() + "-00000000000000aa.lock");
        try {
            load(work, null);
        } finally {
            System.setProperty(LockFileName.PROPERTY, part);
        }

        Outcome probe =
            new JvmCommand().run(WorkDirectoryScenarios.class, "tryLock", lockFile.toString());
        assertEquals(List.of(WorkDirectoryScenarios.LOCK + "held"),
            lines(probe, WorkDirectoryScenarios.LOCK), probe.output());
    }

    /** Makes what a killed JVM leaves: its directory with a copy, and its unlocked lock file. */
    private static List<Path> killedJvm(Path in, String name, String jvmPart, int uid)
        throws IOException {
        Path directory = owned(Files.createDirectory(in.resolve(name)), uid);
        Path copy = owned(Files.createFile(directory.resolve("libCofferlink.so")), uid);
        Path lock = owned(Files.createFile(in.resolve(name + "." + jvmPart)), uid);
        return List.of(directory, copy, lock);
    }

    private static Path owned(Path path, int uid) throws IOException {
        Files.setAttribute(path, "unix:uid", uid, LinkOption.NOFOLLOW_LINKS);
        return path;
    }

    private static long directories(Path directory) throws IOException {
        try (var entries = Files.list(directory)) {
            return entries.filter(Files::isDirectory).count();
        }
    }

    private static List<String> lines(Outcome outcome, String... prefixes) {
        List<String> found = new ArrayList<>();
        for (String line : outcome.programOutput().split("\n")) {
            for (String prefix : prefixes) {
                if (line.startsWith(prefix)) {
                    found.add(line);
                }
            }
        }
        return found;
    }

    private static String line(Outcome outcome, String prefix) {
        for (String line : outcome.programOutput().split("\n")) {
            if (line.startsWith(prefix)) {
                return line.substring(prefix.length());
            }
        }
        throw new AssertionError("no \"" + prefix + "\" in:\n" + outcome.output());
    }

    /**
     * Loads with a Cofferlink of its own and {@code work} as the work directory, and waits for
     * its reclaiming pass; with {@code lookedAt}, loads through the loader's hook instead, which
     * tells it of each name the pass reads. Returns the private directory.
     */
    private static Path load(Path work, BiConsumer<Path, String> lookedAt) throws Exception {
        String before = System.getProperty(WorkDirectory.PROPERTY);
        System.setProperty(WorkDirectory.PROPERTY, work.toString());
        try {
            Path directory = lookedAt == null
                ? (Path) ConnectorClasses.callCofferlink(
                    ConnectorClasses.classDirectory(), "load", new Class<?>[ 0 ])
                : HookedLoad.load(ConnectorClasses.classDirectory(), null, null, lookedAt);
            WorkDirectoryScenarios.awaitReclaimingThreads();
            return directory;
        } finally {
            if (before == null) {
                System.clearProperty(WorkDirectory.PROPERTY);
            } else {
                System.setProperty(WorkDirectory.PROPERTY, before);
            }
        }
    }
}
