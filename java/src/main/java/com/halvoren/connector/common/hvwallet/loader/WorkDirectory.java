package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Optional;
import java.util.Set;

/**
 * Where the private directories that the library is loaded from are made: under the directory
 * that the system property {@code cofferlink.workdir} names, or else under java.io.tmpdir. The
 * library is mapped from there, so it must lie on a file system mounted without noexec.
 */
public final class WorkDirectory {
    /** The system property that names the work directory. */
    public static final String PROPERTY = "cofferlink.workdir";

    private static final String PRIVATE_DIRECTORY_MODE = "rwx------";
    private static final String PREFIX = "cofferlink";
    private static final String USER_DIRECTORY_PREFIX = "cofferlink-";
    private static final int OWNER_ALL = 0700;
    private static final int ATTEMPTS = 100;

    private WorkDirectory() {}

    /** The directory under which private directories are made. */
    public static Path root() {
        String configured = System.getProperty(PROPERTY, "");
        return Path.of(configured.isEmpty() ? System.getProperty("java.io.tmpdir") : configured);
    }

    /** Where the name of {@link #root()} came from, for messages. */
    public static String origin() {
        return System.getProperty(PROPERTY, "").isEmpty() ? "java.io.tmpdir" : PROPERTY;
    }

    /**
     * The real path of {@link #root()}, which every later step uses: a link to the work directory
     * is followed once, so that what it leads to cannot change under the load. Refuses a work
     * directory that {@link DirectoryTrust} does not trust, before anything is written there.
     */
    static Path trustedRealPath(long effectiveUid) throws ConnectorException {
        Path root = root();
        Path real;
        try {
            real = root.toRealPath();
        } catch (IOException e) {
            return refuseToCreate(root, e);
        }
        Optional<String> distrust;
        try {
            distrust = DirectoryTrust.reasonToDistrust(real, effectiveUid);
        } catch (IOException e) {
            return refuseToCreate(root, e);
        } catch (IllegalArgumentException e) {
            return Refusal.raise(e.getMessage() + " Nothing was written to the work directory.");
        }
        if (distrust.isPresent()) {
            String realPath = real.equals(root) ? "" : ", whose real path is \"" + real + "\"";
            Refusal.raise("The work directory \"" + root + "\" (from " + origin() + realPath
                + ") is not safe to load the Cofferlink native library from: " + distrust.get()
                + ", so another user could put a library of their own in the place of the copy "
                + "after it is checked. Nothing was written there. " + DirectoryTrust.ADVICE);
        }
        return real;
    }

    /** Whether {@code name} is one that this class gives a private directory. */
    static boolean isPrivateDirectoryName(String name) {
        return name.startsWith(PREFIX) && allDigits(name, PREFIX.length(), name.length());
    }

    /** Whether the characters from {@code from} to {@code to} are one or more digits. */
    static boolean allDigits(String text, int from, int to) {
        if (from >= to) {
            return false;
        }
        for (int i = from; i < to; i++) {
            if (text.charAt(i) < '0' || text.charAt(i) > '9') {
                return false;
            }
        }
        return true;
    }

    /**
     * The directory in which the private directories of the user {@code effectiveUid} are made
     * and reclaimed, so that a load never looks at what other users put into a shared work
     * directory: the trusted work directory {@code root} itself where no one else can write it,
     * else "cofferlink-&lt;uid&gt;" in it, made here (mode 0700) where it is missing. Null where
     * that name is taken by anything but a directory of this user that others cannot write, as
     * another user may take it first in a sticky directory: the load then makes its private
     * directory in the work directory itself and reclaims nothing, rather than fail or trust a
     * directory of theirs.
     */
    static Path userDirectory(Path root, long effectiveUid) {
        try {
            if (isOnlyWritableBy(FileIdentity.of(root), effectiveUid)) {
                return root;
            }
            Path directory =
                root.resolve(USER_DIRECTORY_PREFIX.concat(Long.toString(effectiveUid)));
            FileIdentity identity;
            try {
                identity = FileIdentity.of(directory);
            } catch (NoSuchFileException e) {
                identity = createUserDirectory(directory);
            }
            return isOnlyWritableBy(identity, effectiveUid) ? directory : null;
        } catch (IOException e) {
            return null;
        }
    }

    /** Whether it is a directory that its owner {@code uid} alone may write. */
    private static boolean isOnlyWritableBy(FileIdentity identity, long uid) {
        return identity.isDirectory() && identity.uid() == uid
            && (identity.permissions() & OWNER_ALL) == OWNER_ALL
            && (identity.permissions() & FileIdentity.WRITABLE_BY_GROUP_OR_OTHERS) == 0;
    }

    private static FileIdentity createUserDirectory(Path directory) throws IOException {
        try {
            Files.createDirectory(directory, privateMode());
        } catch (FileAlreadyExistsException e) {
            // Made meanwhile, by another load or another user: judged as it is, link or not.
        }
        return FileIdentity.of(directory);
    }

    private static FileAttribute<Set<PosixFilePermission>> privateMode() {
        return PosixFilePermissions.asFileAttribute(
            PosixFilePermissions.fromString(PRIVATE_DIRECTORY_MODE));
    }

    /**
     * A new directory of mode 0700 in {@code userDirectory} (see {@link #userDirectory}), or
     * where that is null in the work directory {@code root} itself. In the user's directory, where
     * no one else can add or rename entries, the mode is set after the directory is made, which
     * spares a fresh JVM the classes of a permission set; in the work directory it is made with
     * its mode.
     */
    static Path createPrivateDirectory(Path userDirectory, Path root) throws ConnectorException {
        try {
            if (userDirectory == null) {
                return createWithUnpredictableName(root, privateMode());
            }
            Path directory = createWithUnpredictableName(userDirectory);
            Files.setAttribute(directory, "unix:mode", OWNER_ALL);
            return directory;
        } catch (IOException e) {
            return refuseToCreate(root, e);
        }
    }

    private static <T> T refuseToCreate(Path root, IOException e) throws ConnectorException {
        return Refusal.raise("Cannot create a private directory for the Cofferlink "
            + "native library under \"" + root + "\" (the work directory, from " + origin()
            + "): " + e + ". Set the system property " + PROPERTY + " to an existing, "
            + "writable directory on a file system mounted without noexec.");
    }

    /**
     * Makes the directory as Files.createTempDirectory would, with a name of 64 random bits from
     * the kernel's random source, which is also where SecureRandom takes them from: a name that
     * another user cannot foresee, so cannot take first. Reading the source directly spares the
     * JVM's security providers, which SecureRandom loads first at a cost of tens of milliseconds
     * in a fresh JVM. Only where the source cannot be read does SecureRandom make the name.
     */
    private static Path createWithUnpredictableName(Path root, FileAttribute<?>... mode)
        throws IOException {
        byte[] random = kernelRandomBytes(8 * ATTEMPTS);
        if (random == null) {
            return Files.createTempDirectory(root, PREFIX, mode);
        }
        for (int attempt = 0;; attempt++) {
            long bits = 0;
            for (int i = 0; i < 8; i++) {
                bits = (bits << 8) | (random[8 * attempt + i] & 0xff);
            }
            // Files.createDirectory fails where the name exists, be it a directory or a link.
            Path directory = root.resolve(PREFIX.concat(Long.toUnsignedString(bits)));
            try {
                return Files.createDirectory(directory, mode);
            } catch (FileAlreadyExistsException e) {
                if (attempt == ATTEMPTS - 1) {
                    throw e;
                }
            }
        }
    }

    /** {@code count} bytes from /dev/urandom, or null when it cannot give them. */
    static byte[] kernelRandomBytes(int count) {
        byte[] bytes = new byte[count];
        try (InputStream source = new FileInputStream("/dev/urandom")) {
            return source.readNBytes(bytes, 0, count) == count ? bytes : null;
        } catch (IOException e) {
            return null;
        }
    }
}
