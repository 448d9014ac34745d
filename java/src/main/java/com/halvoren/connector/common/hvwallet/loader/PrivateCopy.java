package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.function.BiConsumer;

/**
 * The native library loaded from a private copy: the load's steps in their order (see the
 * package's description), and what they loaded. Every call loads afresh; loading once per class
 * loader is the caller's part.
 */
public final class PrivateCopy {
    /** The file in the private directory into which the library hands over the client directory. */
    public static final String HAND_OFF_FILE = "hvclientdir";

    private static final int LIBRARY_COPY_MODE = 0500;

    private final Path file;
    private final String version;
    private final String platform;
    private final Path directory;
    /**
     * Holds the private directory's lock while the JVM runs, so that no other load takes the
     * directory for a dead one's; null where there is none. The caller keeps this object, and so
     * the thread, while the JVM runs.
     */
    private ReclaimingThread reclaimer;

    private PrivateCopy(Path file, String version, String platform, Path directory) {
        this.file = file;
        this.version = version;
        this.platform = platform;
        this.directory = directory;
    }

    /**
     * Writes the library into a file that does not exist yet. The bundled library is one itself
     * rather than a method reference: a JVM's first lambda costs it milliseconds.
     */
    @FunctionalInterface
    interface Source {
        void copyTo(Path copy) throws IOException, ConnectorException;
    }

    /**
     * Loads the library that the connector jar carries for the running JVM (by os.arch and
     * sun.arch.data.model), after checking the jar's CRC-32 checksum and the library's version.
     *
     * @throws ConnectorException naming the cause and what to do, when the jar carries no library
     *     for this JVM, a check fails or the JVM cannot load it
     */
    public static PrivateCopy loadBundled() throws IOException, ConnectorException {
        return loadBundled(null, null);
    }

    /**
     * As {@link #loadBundled()}, with {@code beforeMapping} run between the checks of the copy
     * and its mapping, where an attacker would replace it, and {@code lookedAt} told of each
     * name that the reclaiming pass reads; either may be null. Tests pass them.
     */
    static PrivateCopy loadBundled(BiConsumer<Path, Path> beforeMapping,
        BiConsumer<Path, String> lookedAt) throws IOException, ConnectorException {
        NativePlatform platform = NativePlatform.ofRunningJvm();
        BundledLibrary bundled = BundledLibrary.forPlatform(platform);
        return load(platform.fileName(), bundled.description(), platform.directory(), bundled,
            beforeMapping, lookedAt);
    }

    /**
     * Loads the library from a private copy of {@code libraryFile}, for callers that ship their
     * own file. The file's version must be the connector's.
     */
    public static PrivateCopy loadFile(Path libraryFile) throws IOException, ConnectorException {
        return loadFile(libraryFile, null, null);
    }

    /**
     * As {@link #loadFile(Path)}, with the hooks of {@link #loadBundled(BiConsumer, BiConsumer)}.
     */
    static PrivateCopy loadFile(Path libraryFile, BiConsumer<Path, Path> beforeMapping,
        BiConsumer<Path, String> lookedAt) throws IOException, ConnectorException {
        return load(copyName(libraryFile), "\"" + libraryFile + "\"", "given file", copy -> {
            try {
                Files.copy(libraryFile, copy);
            } catch (NoSuchFileException e) {
                Refusal.raise("The Cofferlink native library \"" + libraryFile
                    + "\" does not exist. Give Cofferlink.load(Path) an existing file, or "
                    + "call Cofferlink.load() to load the one the connector jar carries.");
            }
        }, beforeMapping, lookedAt);
    }

    /** The loaded copy. */
    public Path file() {
        return file;
    }

    /** The version that the copy's identification strings give. */
    public String version() {
        return version;
    }

    /** The platform the library was chosen for, or "given file" for {@link #loadFile(Path)}. */
    public String platform() {
        return platform;
    }

    /** The private directory that holds the copy and the hand-off file. */
    public Path directory() {
        return directory;
    }

    /**
     * The name of {@code libraryFile}'s copy: its own name. A path without one ("/", "", or one
     * that ends in "." or "..") names no file, and would make the copy's path that of a
     * directory.
     */
    private static String copyName(Path libraryFile) throws ConnectorException {
        Path name = libraryFile.getFileName();
        String text = name == null ? "" : name.toString();
        if (text.isEmpty() || text.equals(".") || text.equals("..")) {
            Refusal.raise("\"" + libraryFile + "\" names no file, so it is not a Cofferlink native "
                + "library; it is not loaded. Give Cofferlink.load(Path) the path of the "
                + "library's file, or call Cofferlink.load() to load the one the connector jar "
                + "carries.");
        }
        return text;
    }

    private static PrivateCopy load(String fileName, String sourceName, String platform,
        Source source, BiConsumer<Path, Path> beforeMapping, BiConsumer<Path, String> lookedAt)
        throws IOException, ConnectorException {
        ThisProcess process = ThisProcess.read();
        Path root = WorkDirectory.trustedRealPath(process.effectiveUid());
        Path userDirectory = WorkDirectory.userDirectory(root, process.effectiveUid());
        Path directory = WorkDirectory.createPrivateDirectory(userDirectory, root);
        Path copy = directory.resolve(fileName);
        PrivateCopy loaded;
        try {
            CheckedCopy checked = CheckedCopy.madeDirectory(directory, copy);
            source.copyTo(copy);
            // By number: a permission set's classes cost a fresh JVM half a millisecond.
            Files.setAttribute(copy, "unix:mode", LIBRARY_COPY_MODE);
            checked.copyWritten();
            // The copy is checked, not the source: it is the file that will be mapped, and no
            // one else can change it in its private directory.
            String version =
                LibraryIdentification.requireVersion(copy, sourceName, ConnectorVersion.version());
            if (beforeMapping != null) {
                beforeMapping.accept(directory, copy);
            }
            checked.requireUnchanged(process.effectiveUid());
            try {
                System.load(copy.toAbsolutePath().toString());
            } catch (UnsatisfiedLinkError e) {
                LoadFailure.raise(e, copy, root);
            }
            loaded = new PrivateCopy(copy.toAbsolutePath(), version, platform, directory);
        } catch (Throwable e) {
            // Throwable, not the types the block throws: see Refusal.
            removeAfterFailure(e, copy, directory);
            throw e;
        }
        // Files registered later are deleted first, so the directory is empty when its turn comes.
        // The reclaiming thread registers the lock file beside it.
        directory.toFile().deleteOnExit();
        copy.toFile().deleteOnExit();
        directory.resolve(HAND_OFF_FILE).toFile().deleteOnExit();
        if (userDirectory != null) {
            loaded.reclaimer = ReclaimingThread.start(
                directory, userDirectory, process.pid(), process.effectiveUid(), lookedAt);
        }
        return loaded;
    }

    /** Removes what a failed load made; what cannot be removed does not hide the failure. */
    private static void removeAfterFailure(Throwable failure, Path copy, Path directory) {
        try {
            Files.deleteIfExists(copy);
            Files.deleteIfExists(directory);
        } catch (IOException | RuntimeException e) {
            failure.addSuppressed(e);
        }
    }
}
