package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.io.IOException;
import java.nio.file.Path;

/**
 * The private directory and the copy in it as they were made, by device and inode, so that the
 * file given to System.load, which opens it by name, can be shown to be the file that was
 * checked. A trusted work directory already keeps others from renaming the private directory;
 * this catches what gets past that, such as a directory above the work directory that was
 * changed after it was judged.
 */
final class CheckedCopy {
    private static final int PRIVATE_DIRECTORY_PERMISSIONS = 0700;
    private static final int COPY_PERMISSIONS = 0500;

    private final Path directory;
    private final FileIdentity directoryIdentity;
    private final Path copy;
    private FileIdentity copyIdentity;

    private CheckedCopy(Path directory, FileIdentity directoryIdentity, Path copy) {
        this.directory = directory;
        this.directoryIdentity = directoryIdentity;
        this.copy = copy;
    }

    /** Takes note of {@code directory} right after it was made; the copy is yet to come. */
    static CheckedCopy madeDirectory(Path directory, Path copy) throws IOException {
        return new CheckedCopy(directory, FileIdentity.of(directory), copy);
    }

    /** Takes note of the copy once it is written and its mode set, before it is checked. */
    void copyWritten() throws IOException {
        copyIdentity = FileIdentity.of(copy);
    }

    /**
     * Refuses unless the directory and the copy are still the files noted, of this JVM's user,
     * with the modes they were given.
     */
    void requireUnchanged(long effectiveUid) throws ConnectorException {
        FileIdentity nowDirectory;
        FileIdentity nowCopy;
        try {
            nowDirectory = FileIdentity.of(directory);
            nowCopy = FileIdentity.of(copy);
        } catch (IOException e) {
            refuse(e.toString());
            return;
        }
        if (!nowDirectory.isUnchangedFrom(directoryIdentity) || !nowDirectory.isDirectory()
            || nowDirectory.uid() != effectiveUid
            || nowDirectory.permissions() != PRIVATE_DIRECTORY_PERMISSIONS) {
            refuse("the directory is another one now");
        }
        if (copyIdentity == null || !nowCopy.isUnchangedFrom(copyIdentity)
            || !nowCopy.isRegularFile() || nowCopy.uid() != effectiveUid
            || nowCopy.permissions() != COPY_PERMISSIONS) {
            refuse("the copy is another file now");
        }
    }

    private void refuse(String what) throws ConnectorException {
        Refusal.raise("The private directory \"" + directory + "\" of the Cofferlink native "
            + "library or its copy \"" + copy.getFileName() + "\" was replaced after the copy was "
            + "checked (" + what + "); it is not loaded. Something with the rights of root or of "
            + "this JVM's user changes the work directory: set the system property "
            + WorkDirectory.PROPERTY + " to a directory that nothing else changes.");
    }
}
