package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Path;
import java.util.Properties;
import java.util.zip.CRC32;

/**
 * One of the native libraries that the connector jar carries as resources of the package
 * {@link #RESOURCES} (native/{platform}/{file}), with the CRC-32 checksum that
 * native/cofferlink-native.properties gives for it; the build writes both.
 *
 * <p>The properties give each library's SHA-256 too, for deployers who compare files; loading
 * checks the CRC-32. The check guards against a damaged jar or resource, not against a changed
 * one: whoever can change the library in the jar can change the properties beside it. For that a
 * CRC-32 is as good as a digest, and it is computed by the JVM's own code while the library is
 * copied, whereas SHA-256 first loads the JVM's security providers and is then computed by
 * interpreted code, which costs a fresh JVM tens of milliseconds. CRC-32 rather than CRC-32C:
 * the JVM's CRC-32C builds its tables in Java when first used, a millisecond of a fresh JVM,
 * where CRC-32 is zlib's, which the JVM has loaded for its jars.
 */
final class BundledLibrary implements PrivateCopy.Source {
    /** The checksums' resource, as messages name it: relative to {@link #RESOURCES}. */
    static final String CHECKSUMS = "native/cofferlink-native.properties";
    /**
     * The package that the resources belong to: the public one, whose path the deployer's guide
     * gives, not this one.
     */
    static final String RESOURCES = "/com/halvoren/connector/common/hvwallet/";
    private static final int COPY_BLOCK_LENGTH = 64 * 1024;

    private final NativePlatform platform;
    private final long crc32;

    private BundledLibrary(NativePlatform platform, long crc32) {
        this.platform = platform;
        this.crc32 = crc32;
    }

    /** The library that the jar carries for {@code platform}. */
    static BundledLibrary forPlatform(NativePlatform platform) throws ConnectorException {
        Properties checksums = new Properties();
        try (InputStream in =
                 BundledLibrary.class.getResourceAsStream(RESOURCES.concat(CHECKSUMS))) {
            if (in == null) {
                return Refusal.raise("The connector jar carries no Cofferlink native "
                    + "libraries (" + CHECKSUMS + " is missing): it was built without "
                    + "-Dcofferlink.native.x8664 and -Dcofferlink.native.i386. Use a jar built "
                    + "with both, or give Cofferlink.load(Path) a library file.");
            }
            checksums.load(in);
        } catch (IOException e) {
            return Refusal.raise("Cannot read the connector jar's " + CHECKSUMS + ": " + e);
        }
        // Not joined with +, as a successful load runs this: see LoadedLibrary.describe.
        long crc32 = parseCrc32(checksums.getProperty(platform.directory().concat(".crc32"), ""));
        if (crc32 < 0) {
            return refuseMissing(platform);
        }
        return new BundledLibrary(platform, crc32);
    }

    /** Refuses to load: the jar carries no library for {@code platform}. */
    private static <T> T refuseMissing(NativePlatform platform) throws ConnectorException {
        return Refusal.raise("The connector jar carries no Cofferlink native library "
            + "for " + platform.directory() + " (a " + platform.jvmKind()
            + "; this JVM: " + NativePlatform.describeRunningJvm() + "): " + platform.resourceName()
            + " is missing. Use a connector jar that carries the libraries for both "
            + "platforms, or run the job in a JVM for which this jar carries one.");
    }

    /** The checksum that eight hex digits give, or -1 when {@code hex} is not that. */
    private static long parseCrc32(String hex) {
        if (hex.length() != 8) {
            return -1;
        }
        try {
            return Long.parseLong(hex, 16);
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    /** How messages name the resource: "the jar's native/linux-x86/libCofferlink-...so". */
    String description() {
        return "the jar's ".concat(platform.resourceName());
    }

    /**
     * Writes the library to {@code target}, which must not exist, and checks the bytes written
     * against the jar's checksum. Copied in large blocks by a plain loop: a container's fresh JVM
     * runs it interpreted, so each block's way through layers of streams costs it time.
     */
    @Override
    public void copyTo(Path target) throws IOException, ConnectorException {
        CRC32 crc = new CRC32();
        // Made with O_EXCL first, then written through java.io, whose classes every JVM has
        // loaded: a file channel's first use costs a fresh JVM a millisecond and more.
        if (!target.toFile().createNewFile()) {
            throw new FileAlreadyExistsException(target.toString());
        }
        try (InputStream resource = BundledLibrary.class.getResourceAsStream(
                 RESOURCES.concat(platform.resourceName()));
             OutputStream copy = new FileOutputStream(target.toFile())) {
            // Looked up here alone: a lookup of its own before would cost the load another
            // search of the class path.
            if (resource == null) {
                refuseMissing(platform);
            }
            byte[] block = new byte[COPY_BLOCK_LENGTH];
            for (int length; (length = resource.read(block)) != -1;) {
                crc.update(block, 0, length);
                copy.write(block, 0, length);
            }
        }
        if (crc.getValue() != crc32) {
            Refusal.raise("The Cofferlink native library " + description()
                + " has the CRC-32 checksum " + hex(crc.getValue()) + ", but the jar's " + CHECKSUMS
                + " gives " + hex(crc32) + ": the jar is damaged or was changed "
                + "after it was built; it is not loaded. Use an intact copy of the connector jar.");
        }
    }

    /** Eight lower-case hex digits, as the properties give a checksum. */
    private static String hex(long crc) {
        String digits = Long.toHexString(crc);
        return "00000000".substring(digits.length()) + digits;
    }
}
