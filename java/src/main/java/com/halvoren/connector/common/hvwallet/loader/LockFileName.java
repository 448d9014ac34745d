package com.halvoren.connector.common.hvwallet.loader;

import java.nio.file.Path;

/**
 * The names of lock files (see {@link JvmLock}). A lock file lies beside its private directory,
 * named after it: "cofferlink123.jvm-77-&lt;16 hex digits&gt;.lock", so that a listing of the
 * user's directory alone tells which directories have a lock file, without a look into each.
 *
 * <p>The part after the directory's name is the JVM's own, the same in every lock file the JVM
 * makes: the lock is the process's, not the class loader's, so every connector copy in one JVM
 * shares it, and closing any descriptor of such a file in the JVM drops it. A reclaiming pass
 * therefore never opens a lock file of its JVM's part. The part holds the process ID and 64
 * random bits drawn once per JVM: JVMs in pid namespaces of their own (containers) share process
 * IDs, and a JVM that took a dead one's lock file of its own process ID for its own would skip it
 * forever. The first copy in a JVM puts the part into a system property, {@link #PROPERTY}, with
 * one atomic putIfAbsent, and every later copy reads it from there, before it makes a lock file.
 *
 * <p>Kept apart from the lock itself: a pass judges names by these rules alone, with none of the
 * file channel classes that holding a lock needs.
 */
final class LockFileName {
    /** The system property that holds this JVM's part of its lock files' names. */
    static final String PROPERTY = "cofferlink.jvmlock";

    private static final String JVM_PREFIX = "jvm-";
    private static final String SUFFIX = ".lock";
    private static final int RANDOM_HEX_DIGITS = 16;

    private LockFileName() {}

    /**
     * This JVM's part of its lock files' names, "jvm-&lt;pid&gt;-&lt;16 hex digits&gt;.lock", or
     * null where none can be had (no random source, or a property that another hand set to
     * something else): then no lock is taken and nothing reclaimed.
     */
    static String jvmPart(long pid) {
        Object part = System.getProperties().get(PROPERTY);
        if (part == null) {
            byte[] random = WorkDirectory.kernelRandomBytes(RANDOM_HEX_DIGITS / 2);
            if (random == null) {
                return null;
            }
            StringBuilder name = new StringBuilder(48).append(JVM_PREFIX).append(pid).append('-');
            for (byte b : random) {
                name.append(Character.forDigit((b >> 4) & 0xf, 16))
                    .append(Character.forDigit(b & 0xf, 16));
            }
            String candidate = name.append(SUFFIX).toString();
            Object earlier = System.getProperties().putIfAbsent(PROPERTY, candidate);
            part = earlier == null ? candidate : earlier;
        }
        String ownPrefix = JVM_PREFIX.concat(Long.toString(pid)).concat("-");
        return part instanceof String && isJvmPart((String) part, 0)
                && ((String) part).startsWith(ownPrefix)
            ? (String) part
            : null;
    }

    /**
     * The name of the private directory whose lock file {@code name} is, of any JVM; null when
     * {@code name} is not a lock file's name.
     */
    static String privateDirectoryOf(String name) {
        int dot = name.indexOf('.');
        if (dot < 0 || !isJvmPart(name, dot + 1)) {
            return null;
        }
        String directory = name.substring(0, dot);
        return WorkDirectory.isPrivateDirectoryName(directory) ? directory : null;
    }

    /** Whether {@code name} from {@code from} on is "jvm-&lt;digits&gt;-&lt;16 hex&gt;.lock". */
    private static boolean isJvmPart(String name, int from) {
        int pidStart = from + JVM_PREFIX.length();
        int randomEnd = name.length() - SUFFIX.length();
        int randomStart = randomEnd - RANDOM_HEX_DIGITS;
        if (randomStart - 1 <= pidStart || !name.startsWith(JVM_PREFIX, from)
            || !name.endsWith(SUFFIX) || name.charAt(randomStart - 1) != '-'
            || !WorkDirectory.allDigits(name, pidStart, randomStart - 1)) {
            return false;
        }
        for (int i = randomStart; i < randomEnd; i++) {
            if (Character.digit(name.charAt(i), 16) < 0 || Character.isUpperCase(name.charAt(i))) {
                return false;
            }
        }
        return true;
    }

    /** The lock file of the private directory {@code directory}, of this JVM's part. */
    static Path of(Path directory, String jvmPart) {
        return directory.resolveSibling(
            directory.getFileName().toString().concat(".").concat(jvmPart));
    }
}
