package com.halvoren.connector.common.hvwallet;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.loader.PrivateCopy;
import java.io.IOException;
import java.nio.file.Path;
import java.util.Optional;
import org.apache.hadoop.mapreduce.JobContext;

/**
 * The connector's way to the Cofferlink native library, which replaces wallet macros in a job's
 * credential settings by the secrets that the Halvoren Wallet keeps.
 *
 * <p>The connector jar carries the library for both platforms (x86-64 and i386);
 * {@link #load()} picks the one for the running JVM. The library is loaded from a copy in a new
 * private directory (mode 0700) made under the work directory: the system property
 * {@code cofferlink.workdir}, or java.io.tmpdir when it is not set; in a work directory that
 * others can write too, inside a directory of the user's own there, "cofferlink-" followed by
 * the user ID. The library finds the wallet
 * installation once per process and hands what it found to its own loader through a file,
 * {@code hvclientdir}, that it writes into that directory and reads again, beside its own file,
 * every time it loads the wallet library. <b>The copy and the hand-off file must therefore stay
 * in place while the JVM runs</b>: a copy or a hand-off file removed (by a cleaner of /tmp, for
 * one) breaks every later substitution of the JVM. Both are deleted when the JVM exits; the
 * directory of a JVM that was killed is removed by a later load of the same user in the same
 * work directory. The work directory must be one that no other user can change: it and every
 * directory above it owned by root or by the JVM's user, and writable by neither its group nor
 * others unless it has the sticky bit.
 *
 * <p>Each class loader that defines this class loads its own copy, from a private directory of
 * its own: two connectors in one JVM do not share a library.
 */
public final class Cofferlink {
    /** The library as this class loader loaded it; null until then. */
    private static LoadedLibrary loaded;
    /** The loaded copy, kept while the JVM runs: it holds the private directory's lock. */
    private static PrivateCopy copy;

    private Cofferlink() {}

    /**
     * Loads the native library that the connector jar carries for the running JVM (by os.arch and
     * sun.arch.data.model), once per class loader: the first library loaded serves every later
     * call, which then returns its directory. The jar's CRC-32 checksum and the library's version
     * are checked before the library is loaded.
     *
     * @return the private directory that holds the loaded copy; it must stay while the JVM runs
     * @throws ConnectorException naming the cause and what to do, when the jar carries no library
     *     for this JVM, a check fails or the JVM cannot load it
     */
    public static synchronized Path load() throws IOException, ConnectorException {
        if (loaded != null) {
            return loaded.directory();
        }
        return keep(PrivateCopy.loadBundled());
    }

    /**
     * Loads the native library from a private copy of {@code libraryFile}, once per class loader,
     * for callers that ship their own file: the first library loaded serves every later call,
     * which then returns its directory. The file's version must be the connector's.
     *
     * @return the private directory that holds the loaded copy; it must stay while the JVM runs
     */
    public static synchronized Path load(Path libraryFile) throws IOException, ConnectorException {
        if (loaded != null) {
            return loaded.directory();
        }
        return keep(PrivateCopy.loadFile(libraryFile));
    }

    /** The library as this class loader loaded it, if it did. */
    public static synchronized Optional<LoadedLibrary> loaded() {
        return Optional.ofNullable(loaded);
    }

    private static Path keep(PrivateCopy loadedCopy) {
        copy = loadedCopy;
        loaded = new LoadedLibrary(
            loadedCopy.file(), loadedCopy.version(), loadedCopy.platform(), loadedCopy.directory());
        LoadLog.loaded(loaded);
        return loaded.directory();
    }

    /**
     * Replaces the wallet macros in the credential settings of {@code job} with the library that
     * {@link #load} loaded.
     */
    public static void substitute(JobContext job) throws ConnectorException {
        performSubstitutions(job, privateTemporaryDirectoryArgument());
    }

    /**
     * The pathname to pass to the native library as its private temporary directory: the
     * directory the library was loaded from, with a trailing "/".
     */
    public static synchronized String privateTemporaryDirectoryArgument() {
        if (loaded == null) {
            throw new IllegalStateException("The Cofferlink native library is not loaded.");
        }
        return loaded.directory().toAbsolutePath() + "/";
    }

    /**
     * Rewrites the input and the output side's user name and password in {@code job}: every
     * wallet macro in them is replaced by the wallet's value. The JDBC URLs are only read.
     *
     * @param privateTempDir the directory the library was loaded from, ending in "/"
     */
    public static native void performSubstitutions(JobContext job, String privateTempDir)
        throws ConnectorException;
}
