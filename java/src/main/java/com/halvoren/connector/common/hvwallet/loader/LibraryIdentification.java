package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * The identification strings that a Cofferlink native library carries in its bytes, each
 * "Cofferlink native library " + key + ": " + value, ended by a NUL byte. Read from the file
 * itself, before it is loaded, so that a library of another release is refused before any of
 * its code runs. The library keeps them in an ELF section of their own, {@link #SECTION}, which
 * is read alone: searching the whole file took a container's fresh JVM tens of milliseconds.
 * A file without that section is searched whole.
 */
final class LibraryIdentification {
    static final String PRODUCT_VERSION = "ProductVersion";
    /**
     * The section that the native build puts the strings into
     * (runtime/deliverable/Identification.cpp).
     */
    static final String SECTION = ".cofferlink.ident";

    private static final byte[] PREFIX =
        "Cofferlink native library ".getBytes(StandardCharsets.US_ASCII);
    private static final int LONGEST_VALUE = 256;

    private LibraryIdentification() {}

    /** Each key with its first value in the file, in the order they were found. */
    static Map<String, String> read(Path file) throws IOException {
        byte[] section = ElfSection.read(file, SECTION);
        return parse(section != null ? section : Files.readAllBytes(file));
    }

    /** Each key with its first value in {@code bytes}, in the order they were found. */
    static Map<String, String> parse(byte[] bytes) {
        Map<String, String> strings = new LinkedHashMap<>();
        for (int at = indexOf(bytes, 0); at >= 0; at = indexOf(bytes, at + 1)) {
            int keyStart = at + PREFIX.length;
            int keyEnd = keyStart;
            while (keyEnd < bytes.length && Character.isLetter(bytes[keyEnd])) {
                keyEnd++;
            }
            if (keyEnd == keyStart || keyEnd + 2 > bytes.length || bytes[keyEnd] != ':'
                || bytes[keyEnd + 1] != ' ') {
                continue;
            }
            int valueStart = keyEnd + 2;
            int valueEnd = valueStart;
            while (valueEnd < bytes.length && valueEnd - valueStart < LONGEST_VALUE
                && bytes[valueEnd] >= 0x20 && bytes[valueEnd] < 0x7f) {
                valueEnd++;
            }
            if (valueEnd == bytes.length || bytes[valueEnd] != 0) {
                continue;
            }
            strings.putIfAbsent(
                new String(bytes, keyStart, keyEnd - keyStart, StandardCharsets.US_ASCII),
                new String(bytes, valueStart, valueEnd - valueStart, StandardCharsets.US_ASCII));
        }
        return strings;
    }

    /**
     * The file's ProductVersion when it equals {@code expected}; otherwise refuses the file with a
     * message that names both versions. {@code source} names the file for the message.
     */
    static String requireVersion(Path file, String source, String expected)
        throws IOException, ConnectorException {
        String version = read(file).get(PRODUCT_VERSION);
        if (version == null) {
            return Refusal.raise(source + " carries no Cofferlink identification "
                + "strings, so it is not a Cofferlink native library; it is not loaded.");
        }
        if (!version.equals(expected)) {
            return Refusal.raise("The Cofferlink native library " + source + " is version "
                + version + ", but the connector's classes are version " + expected
                + "; it is not loaded. Use the library of the connector's own "
                + "release: Cofferlink.load() without a path loads the one the jar carries.");
        }
        return version;
    }

    private static int indexOf(byte[] bytes, int from) {
    outer:
        for (int at = from; at <= bytes.length - PREFIX.length; at++) {
            for (int i = 0; i < PREFIX.length; i++) {
                if (bytes[at + i] != PREFIX[i]) {
                    continue outer;
                }
            }
            return at;
        }
        return -1;
    }
}
