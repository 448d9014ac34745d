package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.testing.ConnectorClasses;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Running;
import com.halvoren.connector.testing.OwnedDirectory;
import com.halvoren.connector.testing.ProcessMemory;
import com.halvoren.connector.testing.TestEnvironment;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.function.BiConsumer;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The work directory as another local user meets it: one that user owns or may rename entries
 * in is refused before anything is written, a private directory or copy replaced between the
 * checks and the mapping is refused, and the directories of killed JVMs are reclaimed by later
 * loads, never one that a live JVM uses. In-process cases use a Cofferlink of their own, defined
 * by a class loader of its own, so that each loads (or refuses) afresh.
 */
class WorkDirectoryTest {
    private static final Class<?>[] NONE = {};
    private static final Class<?>[] PATH = {Path.class};
    private static final int OTHER_UID = 65534;

    /**
     * Work directories, each laid out below the test's directory, and whether they are safe; for
     * one that is, where in it the private directories go.
     */
    enum Layout {
        OTHER_USERS_WORLD_WRITABLE("is owned by uid 65534 (nobody), not by root or by this "
                + "JVM's user (uid 0)",
            null),
        LINK_TO_OTHER_USERS(", whose real path is \"", null),
        OTHER_USERS_STICKY("is owned by uid 65534 (nobody)", null),
        GROUP_WRITABLE_ABOVE("the directory above it \"", null),
        WORLD_WRITABLE_ROOTS("(owned by uid 0 (root), mode 0777) can be written by its group "
                + "or others and has no sticky bit",
            null),
        ROOTS_STICKY(null, "cofferlink-0"),
        ROOTS_PRIVATE_BELOW_STICKY(null, ""),
        // Another user who takes the user's directory's name first in a sticky directory makes
        // the load neither fail nor use their directory.
        USER_DIRECTORY_TAKEN_BY_ANOTHER_USER(null, ""),
        USER_DIRECTORY_A_LINK_OF_ANOTHER_USER(null, "");

        /** What the refusal says; null for a directory that is safe. */
        final String refusal;
        /** Where the private directories go, relative to the work directory. */
        final String privateDirectoriesIn;

        Layout(String refusal, String privateDirectoriesIn) {
            this.refusal = refusal;
            this.privateDirectoriesIn = privateDirectoriesIn;
        }

        /** Lays the case out in {@code temp}; returns the work directory to name. */
        Path layOut(Path temp) throws IOException {
            Path work = temp.resolve("work");
            switch (this) {
                case OTHER_USERS_WORLD_WRITABLE:
                    return directory(work, OTHER_UID, "rwxrwxrwx", false);
                case LINK_TO_OTHER_USERS:
                    directory(work, OTHER_UID, "rwxrwxrwx", false);
                    return Files.createSymbolicLink(temp.resolve("link"), work);
                case OTHER_USERS_STICKY:
                    return directory(work, OTHER_UID, "rwxrwxrwx", true);
                case GROUP_WRITABLE_ABOVE:
                    directory(work, 0, "rwxrwxr-x", false);
                    return directory(work.resolve("below"), 0, "rwxr-xr-x", false);
                case WORLD_WRITABLE_ROOTS:
                    return directory(work, 0, "rwxrwxrwx", false);
                case ROOTS_STICKY:
                    return directory(work, 0, "rwxrwxrwx", true);
                case ROOTS_PRIVATE_BELOW_STICKY:
                    directory(work, 0, "rwxrwxrwx", true);
                    return directory(work.resolve("private"), 0, "rwx------", false);
                case USER_DIRECTORY_TAKEN_BY_ANOTHER_USER:
                    directory(work, 0, "rwxrwxrwx", true);
                    directory(work.resolve("cofferlink-0"), OTHER_UID, "rwx------", false);
                    return work;
                case USER_DIRECTORY_A_LINK_OF_ANOTHER_USER:
                    directory(work, 0, "rwxrwxrwx", true);
                    Path link = Files.createSymbolicLink(work.resolve("cofferlink-0"),
                        directory(temp.resolve("theirs"), OTHER_UID, "rwxrwxrwx", false));
                    Files.setAttribute(link, "unix:uid", OTHER_UID, LinkOption.NOFOLLOW_LINKS);
                    return work;
            }
            throw new AssertionError(this);
        }
    }

    @ParameterizedTest
    @EnumSource(Layout.class)
    void workDirectoryThatOthersCanChangeIsRefusedBeforeAnythingIsWritten(
        Layout layout, @TempDir Path temp) throws Exception {
        Path work = layout.layOut(temp);
        Path real = work.toRealPath();

        for (boolean withPath : new boolean[] {false, true}) {
            Class<?>[] types = withPath ? PATH : NONE;
            Object[] arguments =
                withPath ? new Object[] {TestEnvironment.library()} : new Object[0];
            if (layout.refusal == null) {
                Path directory =
                    (Path) loadIn(work, ConnectorClasses.classDirectory(), types, arguments, null);
                assertEquals(real.resolve(layout.privateDirectoriesIn), directory.getParent());
                for (Path theirs : List.of(real.resolve("cofferlink-0"), temp.resolve("theirs"))) {
                    if (Files.exists(theirs, LinkOption.NOFOLLOW_LINKS)
                        && FileIdentity.of(theirs).uid() == OTHER_UID) {
                        assertEquals(List.of(), entries(theirs), "written into " + theirs);
                    }
                }
                continue;
            }
            Exception refusal = assertThrows(Exception.class,
                () -> loadIn(work, ConnectorClasses.classDirectory(), types, arguments, null));

            assertEquals("ConnectorException", refusal.getClass().getSimpleName(), layout.name());
            String message = refusal.getMessage();
            assertTrue(
                message.startsWith("The work directory \"" + work + "\" (from cofferlink.workdir"),
                message);
            assertTrue(message.contains(layout.refusal), message);
            assertTrue(
                message.endsWith(" Nothing was written there. " + DirectoryTrust.ADVICE), message);
            assertEquals(List.of(), entries(real), "written into " + real);
        }
    }

    /** How the copy or its directory is replaced once it was checked. */
    enum Swap { DIRECTORY, COPY }

    @ParameterizedTest
    @EnumSource(Swap.class)
    void copyReplacedBetweenItsCheckAndItsLoadingIsRefused(Swap swap, @TempDir Path temp)
        throws Exception {
        Path work = Files.createDirectory(temp.resolve("work"));
        Path planted = Files.copy(TestEnvironment.library(), temp.resolve("planted.so"));
        List<Path> replaced = new ArrayList<>();
        BiConsumer<Path, Path> attacker = (directory, copy) -> {
            try {
                Path moved = swap == Swap.DIRECTORY ? directory : copy;
                Files.move(moved, moved.resolveSibling(moved.getFileName() + "-aside"));
                if (swap == Swap.DIRECTORY) {
                    directory(directory, 0, "rwx------", false);
                }
                Files.copy(planted, copy, StandardCopyOption.COPY_ATTRIBUTES);
                Files.setPosixFilePermissions(copy, PosixFilePermissions.fromString("r-x------"));
                replaced.add(copy);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        };

        Exception refusal = assertThrows(Exception.class,
            ()
                -> loadIn(work, ConnectorClasses.classDirectory(), PATH,
                    new Object[] {TestEnvironment.library()}, attacker));

        assertEquals(1, replaced.size(), "the attacker was not called");
        Path copy = replaced.get(0);
        assertEquals("ConnectorException", refusal.getClass().getSimpleName(), refusal.toString());
        assertEquals("The private directory \"" + copy.getParent()
                + "\" of the Cofferlink native library or its copy \"" + copy.getFileName()
                + "\" was replaced after the copy was checked (the "
                + (swap == Swap.DIRECTORY ? "directory is another one" : "copy is another file")
                + " now); it is not loaded. Something with the rights of root or of this JVM's "
                + "user changes the work directory: set the system property cofferlink.workdir "
                + "to a directory that nothing else changes.",
            refusal.getMessage());
        assertFalse(
            ProcessMemory.isMapped(copy.getParent().getFileName() + "/" + copy.getFileName()),
            "the planted library was loaded");
    }

    /**
     * The attack on a work directory of this JVM's user below a directory of another: its owner
     * may rename what is in it, so between the checks and the mapping it exchanges the work
     * directory for a tree of its own, which holds its library at the copy's path. The loader
     * must refuse before the exchange can happen; the re-check before mapping looks at paths that
     * System.load resolves again later.
     */
    @Test
    void ownerOfADirectoryAboveCannotExchangeTheWorkDirectoryForATreeOfItsOwn(@TempDir Path temp)
        throws Exception {
        // The other user must reach its directory through the test's.
        Files.setPosixFilePermissions(temp, PosixFilePermissions.fromString("rwxr-xr-x"));
        Path others = directory(temp.resolve("others"), OTHER_UID, "rwxr-xr-x", false);
        Path work = directory(others.resolve("work"), 0, "rwxr-xr-x", false);
        Path planted = Files.copy(TestEnvironment.library(), others.resolve("planted.so"));
        Files.setAttribute(planted, "unix:uid", OTHER_UID);
        FileKey plantedFile = new FileKey(planted);
        List<Path> exchanged = new ArrayList<>();
        BiConsumer<Path, Path> owner = (directory, copy) -> {
            // With rename(2) twice: renameat2's exchange does it in one step, to the same end.
            asOtherUser("mkdir -p \"$1/$2\"\nmv \"$3\" \"$1/$2/$4\"\nchmod 500 \"$1/$2/$4\"\n"
                    + "chmod 700 \"$1/$2\"\nmv -T \"$5\" \"$5.aside\"\nmv -T \"$1\" \"$5\"",
                others.resolve("tree").toString(), directory.getFileName().toString(),
                planted.toString(), copy.getFileName().toString(), work.toString());
            exchanged.add(copy);
        };

        Exception refusal = assertThrows(Exception.class,
            ()
                -> loadIn(work, ConnectorClasses.classDirectory(), PATH,
                    new Object[] {TestEnvironment.library()}, owner));

        assertFalse(isMapped(plantedFile), "the other user's library was loaded");
        assertEquals(List.of(), exchanged, "the work directory was taken: " + refusal);
        assertEquals("ConnectorException", refusal.getClass().getSimpleName(), refusal.toString());
        assertTrue(refusal.getMessage().contains(": the directory above it \"" + others
                       + "\" is owned by uid 65534 (nobody), not by root or by this JVM's user "
                       + "(uid 0), so another user could"),
            refusal.getMessage());
        assertEquals(List.of(), entries(work), "written into " + work);
    }

    @Test
    void jvmWhoseEffectiveUserOwnsTheWorkDirectoryTrustsIt(@TempDir Path temp) throws Exception {
        Files.setPosixFilePermissions(temp, PosixFilePermissions.fromString("rwxr-xr-x"));
        Path own = directory(temp.resolve("own"), 1001, "rwx------", false);
        Path others = directory(temp.resolve("others"), OTHER_UID, "rwxrwxrwx", false);

        for (Path work : List.of(own, others)) {
            try (Running child = new JvmCommand()
                                     .through("setpriv", "--ruid=0", "--euid=1001")
                                     .withProperty(WorkDirectory.PROPERTY, work.toString())
                                     .start(WorkDirectoryScenarios.class, "load")) {
                if (work.equals(own)) {
                    String line = child.awaitLine(WorkDirectoryScenarios.LOADED_FROM);
                    assertTrue(
                        line.startsWith(WorkDirectoryScenarios.LOADED_FROM + own + "/"), line);
                    assertEquals(0, child.finish());
                } else {
                    assertNotEquals(0, child.finish(), "loaded from " + others);
                    String line = child.awaitLine("Exception in thread");
                    assertTrue(line.contains("is owned by uid 65534 (nobody), not by root or by "
                                   + "this JVM's user (uid 1001)"),
                        line);
                }
            }
        }
    }

    @Test
    void killedJvmsDirectoriesAreReclaimedByLaterLoadsAndLiveOnesNever(@TempDir Path work)
        throws Exception {
        JvmCommand command = new JvmCommand().withProperty(WorkDirectory.PROPERTY, work.toString());
        // All loaded before any is killed, so that none of them reclaims another's directory.
        List<Running> doomed = new ArrayList<>();
        List<Path> killed = new ArrayList<>();
        try {
            for (int i = 0; i < 3; i++) {
                doomed.add(command.start(WorkDirectoryScenarios.class, "load"));
            }
            for (Running child : doomed) {
                killed.add(loadedFrom(child));
            }
            for (Running child : doomed) {
                child.kill();
            }
        } finally {
            for (Running child : doomed) {
                child.close();
            }
        }
        assertEquals(
            Set.copyOf(killed), Set.copyOf(privateDirectories(work)), "what the killed JVMs left");

        List<Running> live = new ArrayList<>();
        try {
            // Two connectors in one JVM: neither may drop the other's lock by looking at it.
            live.add(command.start(WorkDirectoryScenarios.class, "twoCopies"));
            List<Path> liveDirectories = new ArrayList<>();
            liveDirectories.add(loadedFrom(live.get(0)));
            liveDirectories.add(loadedFrom(live.get(0)));
            // Loads at the same time, each reclaiming while the others make their directories.
            for (int i = 0; i < 4; i++) {
                live.add(command.start(WorkDirectoryScenarios.class, "load"));
            }
            for (Running child : live.subList(1, live.size())) {
                liveDirectories.add(loadedFrom(child));
            }
            // And one more load after them all, which finds every lock held.
            try (Running last = command.start(WorkDirectoryScenarios.class, "load")) {
                liveDirectories.add(loadedFrom(last));
                assertEquals(0, last.finish());
            }
            liveDirectories.remove(liveDirectories.size() - 1);

            assertEquals(Set.copyOf(liveDirectories), Set.copyOf(privateDirectories(work)),
                "the killed JVMs' directories must go, the live ones' stay");
            assertEquals(2 * liveDirectories.size(), entries(work).size(),
                "each live directory with its lock file, and nothing else: " + entries(work));
            String library = NativePlatform.ofRunningJvm().fileName();
            for (Path directory : liveDirectories) {
                assertTrue(Files.isRegularFile(directory.resolve(library)), directory.toString());
            }
            for (Running child : live) {
                assertEquals(0, child.finish());
            }
        } finally {
            for (Running child : live) {
                child.close();
            }
        }
        assertEquals(List.of(), entries(work), "a JVM that ended left its directory");
    }

    private static Path loadedFrom(Running child) throws IOException {
        return Path.of(child.awaitLine(WorkDirectoryScenarios.LOADED_FROM)
                           .substring(WorkDirectoryScenarios.LOADED_FROM.length()));
    }

    /**
     * Calls load (with {@code arguments} of {@code types}) on a new Cofferlink defined from
     * {@code classes}, with {@code work} as the work directory; with {@code beforeMapping},
     * loads through the loader's hook instead, which runs it between the copy's checks and its
     * loading.
     */
    private static Object loadIn(Path work, Path classes, Class<?>[] types, Object[] arguments,
        BiConsumer<Path, Path> beforeMapping) throws Exception {
        String before = System.getProperty(WorkDirectory.PROPERTY);
        System.setProperty(WorkDirectory.PROPERTY, work.toString());
        try {
            if (beforeMapping != null) {
                Path libraryFile = arguments.length == 0 ? null : (Path) arguments[0];
                return HookedLoad.load(classes, libraryFile, beforeMapping, null);
            }
            return ConnectorClasses.call(
                ConnectorClasses.newCofferlink(classes), "load", types, arguments);
        } finally {
            // Its lock file comes beside the private directory, which JUnit then removes.
            WorkDirectoryScenarios.awaitReclaimingThreads();
            if (before == null) {
                System.clearProperty(WorkDirectory.PROPERTY);
            } else {
                System.setProperty(WorkDirectory.PROPERTY, before);
            }
        }
    }

    /** Runs the shell commands {@code script} with {@code arguments} as the other user. */
    private static void asOtherUser(String script, String... arguments) {
        List<String> command = new ArrayList<>(List.of("setpriv", "--reuid=" + OTHER_UID,
            "--regid=" + OTHER_UID, "--clear-groups", "sh", "-ec", script, "sh"));
        command.addAll(List.of(arguments));
        try {
            Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
            String output =
                new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, process.waitFor(), output);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    /** Whether this process maps {@code file}, wherever it lies now. */
    private static boolean isMapped(FileKey file) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
            String[] fields = line.trim().split("\\s+");
            if (fields.length > 5 && fields[3].equals(file.device)
                && fields[4].equals(file.inode)) {
                return true;
            }
        }
        return false;
    }

    /** A file's device and inode as /proc/self/maps writes them. */
    private static final class FileKey {
        final String device;
        final String inode;

        FileKey(Path file) throws IOException {
            long dev = ((Number) Files.getAttribute(file, "unix:dev")).longValue();
            long major = ((dev >>> 8) & 0xfff) | ((dev >>> 32) & ~0xfffL);
            long minor = (dev & 0xff) | ((dev >>> 12) & ~0xffL);
            device = String.format("%02x:%02x", major, minor);
            inode = Files.getAttribute(file, "unix:ino").toString();
        }
    }

    private static Path directory(Path path, int uid, String mode, boolean sticky)
        throws IOException {
        return OwnedDirectory.create(path, uid, mode, sticky);
    }

    private static List<Path> privateDirectories(Path directory) throws IOException {
        try (Stream<Path> entries = Files.list(directory)) {
            return entries.filter(Files::isDirectory).sorted().collect(Collectors.toList());
        }
    }

    static List<Path> entries(Path directory) throws IOException {
        try (Stream<Path> entries = Files.list(directory)) {
            return entries.sorted().collect(Collectors.toUnmodifiableList());
        }
    }
}
