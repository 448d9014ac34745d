package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.nio.file.Path;

/**
 * Turns the JVM's UnsatisfiedLinkError from System.load into a ConnectorException that names the
 * likely cause and what to do, and keeps the JVM's own text (and the error as its cause).
 */
final class LoadFailure {
    private LoadFailure() {}

    /**
     * @param copy the file System.load was given
     * @param workRoot the work directory under which the copy's private directory was made
     */
    static void raise(UnsatisfiedLinkError error, Path copy, Path workRoot)
        throws ConnectorException {
        String jvmText = String.valueOf(error.getMessage());
        Refusal.raise(likelyCause(jvmText, copy, workRoot) + " The JVM said: " + jvmText, error);
    }

    static String likelyCause(String jvmText, Path copy, Path workRoot) {
        String library = "The Cofferlink native library \"" + copy + "\"";
        if (jvmText.contains("wrong ELF class") || jvmText.contains("ELFCLASS")
            || jvmText.contains("wrong machine") || jvmText.contains("invalid ELF header")) {
            return library + " is built for another processor or data model than this JVM ("
                + NativePlatform.describeRunningJvm() + "). Load libCofferlink-suselinux-x8664.so "
                + "in a 64-bit JVM and libCofferlink-suselinux-i386.so in a 32-bit JVM; "
                + "Cofferlink.load() without a path picks the right one from the connector jar.";
        }
        if (jvmText.contains("failed to map segment")) {
            return library + " cannot be mapped for execution: the work directory \"" + workRoot
                + "\" (from " + WorkDirectory.origin() + ") is most likely on a file system "
                + "mounted noexec. Set the system property " + WorkDirectory.PROPERTY + " (-D"
                + WorkDirectory.PROPERTY + "=DIR, for a job in "
                + "mapreduce.map.java.opts and mapreduce.reduce.java.opts) to a directory on a "
                + "file system mounted without noexec.";
        }
        if (jvmText.contains("GLIBC_")) {
            return library + " needs a newer C library than this node has. The shipped "
                + "libraries need glibc " + NativePlatform.GLIBC_FLOOR
                + " or later (getconf GNU_LIBC_VERSION "
                + "shows the node's); a library built elsewhere may need more. Use the shipped "
                + "library (Cofferlink.load() without a path), or a node with a newer glibc.";
        }
        if (jvmText.contains("cannot open shared object file")) {
            return library + " needs a shared object that this node lacks (named below). "
                + "The shipped libraries need only the C library; install what is missing or "
                + "use the shipped library (Cofferlink.load() without a path).";
        }
        if (jvmText.startsWith("Can't load library") || jvmText.contains("No such file")) {
            return library + " was gone when the JVM loaded it: something removed it from its "
                + "private directory under \"" + workRoot + "\" right after it was copied (a "
                + "cleaner of temporary files?). Set the system property " + WorkDirectory.PROPERTY
                + " to a directory that no cleaner touches.";
        }
        return library + " cannot be loaded.";
    }
}
