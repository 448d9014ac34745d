package com.halvoren.connector.common.hvwallet.loader;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;

/**
 * Reads the bytes of one named section of an ELF file (32- or 64-bit, either byte order) through
 * its section headers, without loading the file. Any file that is not such an ELF file, or whose
 * headers do not hold together within the file, has no sections here: callers then fall back to
 * reading the file whole.
 */
final class ElfSection {
    private static final int HEADER_LENGTH_64 = 64;
    private static final int SECTION_HEADER_LENGTH_32 = 40;
    private static final int SECTION_HEADER_LENGTH_64 = 64;
    private static final int SECTION_INDEX_RESERVED = 0xff00;
    private static final int SECTION_TYPE_NO_BITS = 8;
    /** More than any section or section header table this is used for; larger ones are not read. */
    static final int LONGEST_SECTION = 64 * 1024;

    private final RandomAccessFile file;
    private final long fileSize;
    private final boolean wide;
    private final boolean littleEndian;

    private ElfSection(RandomAccessFile file, long fileSize, boolean wide, boolean littleEndian) {
        this.file = file;
        this.fileSize = fileSize;
        this.wide = wide;
        this.littleEndian = littleEndian;
    }

    /**
     * The bytes of the first section named {@code name}, or null when there is none. A
     * RandomAccessFile rather than a FileChannel: every JVM that reads a jar has already used
     * it, whereas a channel's first use costs a fresh JVM milliseconds.
     */
    static byte[] read(Path path, String name) throws IOException {
        try (RandomAccessFile file = new RandomAccessFile(path.toFile(), "r")) {
            long fileSize = file.length();
            if (fileSize < HEADER_LENGTH_64) {
                return null;
            }
            byte[] header = readAt(file, 0, HEADER_LENGTH_64);
            if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F'
                || (header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2)) {
                return null;
            }
            return new ElfSection(file, fileSize, header[4] == 2, header[5] == 1)
                .find(header, name.getBytes(StandardCharsets.US_ASCII));
        }
    }

    private byte[] find(byte[] header, byte[] name) throws IOException {
        long tableOffset = wide ? number(header, 0x28, 8) : number(header, 0x20, 4);
        int at = wide ? 0x3a : 0x2e;
        int entryLength = (int) number(header, at, 2);
        int count = (int) number(header, at + 2, 2);
        int namesIndex = (int) number(header, at + 4, 2);
        long tableLength = (long) entryLength * count;
        // A count of 0 with a reserved names index means extended numbering, which files this
        // small never need.
        if (entryLength < (wide ? SECTION_HEADER_LENGTH_64 : SECTION_HEADER_LENGTH_32) || count == 0
            || namesIndex >= count || namesIndex >= SECTION_INDEX_RESERVED
            || tableLength > LONGEST_SECTION || !lies(tableOffset, tableLength)) {
            return null;
        }
        byte[] table = readAt(file, tableOffset, (int) tableLength);
        byte[] names = sectionBytes(table, namesIndex * entryLength);
        if (names == null) {
            return null;
        }
        for (int index = 0; index < count; index++) {
            int entry = index * entryLength;
            if (number(table, entry + 4, 4) != SECTION_TYPE_NO_BITS
                && isNamed(names, number(table, entry, 4), name)) {
                byte[] bytes = sectionBytes(table, entry);
                if (bytes != null) {
                    return bytes;
                }
            }
        }
        return null;
    }

    /**
     * The bytes of the section whose header starts at {@code entry} of the section header table,
     * or null when they do not lie within the file or are too many to read.
     */
    private byte[] sectionBytes(byte[] table, int entry) throws IOException {
        long offset = wide ? number(table, entry + 24, 8) : number(table, entry + 16, 4);
        long size = wide ? number(table, entry + 32, 8) : number(table, entry + 20, 4);
        if (size > LONGEST_SECTION || !lies(offset, size)) {
            return null;
        }
        return readAt(file, offset, (int) size);
    }

    /**
     * The unsigned number of {@code width} bytes at {@code at}; 8 bytes may give a negative one.
     */
    private long number(byte[] bytes, int at, int width) {
        long value = 0;
        for (int i = 0; i < width; i++) {
            int index = littleEndian ? at + width - 1 - i : at + i;
            value = (value << 8) | (bytes[index] & 0xff);
        }
        return value;
    }

    /** Whether {@code length} bytes at {@code offset} lie within the file. */
    private boolean lies(long offset, long length) {
        return offset >= 0 && length >= 0 && length <= fileSize - offset;
    }

    /** Whether the NUL-ended name at {@code offset} of the names section is {@code name}. */
    private static boolean isNamed(byte[] names, long offset, byte[] name) {
        if (offset + name.length >= names.length) {
            return false;
        }
        int start = (int) offset;
        for (int i = 0; i < name.length; i++) {
            if (names[start + i] != name[i]) {
                return false;
            }
        }
        return names[start + name.length] == 0;
    }

    private static byte[] readAt(RandomAccessFile file, long offset, int length)
        throws IOException {
        byte[] bytes = new byte[length];
        file.seek(offset);
        file.readFully(bytes);
        return bytes;
    }
}
