package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.halvoren.connector.testing.ConnectorClasses;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Reading the identification strings from their own section: what the shipped files give, ELF
 * files of each class and byte order, and files whose headers do not hold together, which have
 * no sections (the caller then searches the file whole) rather than failing or reading beyond
 * the file.
 */
class ElfSectionTest {
    private static final byte[] STRINGS =
        "Cofferlink native library ProductVersion: 1.0\0".getBytes(StandardCharsets.US_ASCII);

    @ParameterizedTest
    @EnumSource(NativePlatform.class)
    void shippedLibrariesGiveTheSameStringsFromTheSectionAsFromTheWholeFile(NativePlatform platform)
        throws Exception {
        Path library = ConnectorClasses.bundledLibrary(platform);

        byte[] section = ElfSection.read(library, LibraryIdentification.SECTION);

        assertNotNull(section, "no section " + LibraryIdentification.SECTION + " in " + library);
        assertEquals(LibraryIdentification.parse(Files.readAllBytes(library)),
            LibraryIdentification.parse(section));
        assertEquals(ConnectorVersion.version(),
            LibraryIdentification.read(library).get(LibraryIdentification.PRODUCT_VERSION));
    }

    @ParameterizedTest
    @MethodSource("classesAndByteOrders")
    void sectionIsFoundInEachClassAndByteOrder(boolean wide, ByteOrder order, @TempDir Path temp)
        throws Exception {
        Path file = Files.write(temp.resolve("lib.so"), new TinyElf(wide, order).bytes());

        assertArrayEquals(STRINGS, ElfSection.read(file, LibraryIdentification.SECTION));
        assertNull(ElfSection.read(file, ".cofferlink"));
    }

    static Stream<Arguments> classesAndByteOrders() {
        return Stream.of(Arguments.of(true, ByteOrder.LITTLE_ENDIAN),
            Arguments.of(true, ByteOrder.BIG_ENDIAN), Arguments.of(false, ByteOrder.LITTLE_ENDIAN),
            Arguments.of(false, ByteOrder.BIG_ENDIAN));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("damagedFiles")
    void filesWhoseHeadersDoNotHoldTogetherHaveNoSection(
        String damage, Consumer<TinyElf> change, @TempDir Path temp) throws Exception {
        TinyElf elf = new TinyElf(true, ByteOrder.LITTLE_ENDIAN);
        change.accept(elf);
        Path file = Files.write(temp.resolve("lib.so"), elf.bytes());

        assertNull(ElfSection.read(file, LibraryIdentification.SECTION));
    }

    static Stream<Arguments> damagedFiles() {
        return Stream.of(damage("not an ELF file", elf -> elf.magic = 0x7f454c47),
            damage("an unknown class", elf -> elf.elfClass = 3),
            damage("an unknown byte order", elf -> elf.byteOrder = 0),
            damage("the section headers beyond the end", elf -> elf.tableOffset = 1 << 20),
            damage("a negative table offset", elf -> elf.tableOffset = -64),
            damage("section headers too short", elf -> elf.entryLength = 40),
            damage("no sections", elf -> elf.count = 0),
            damage("the names' index beyond the sections", elf -> elf.namesIndex = 3),
            damage("more section headers than the file holds", elf -> elf.count = 1000),
            damage("the section beyond the end", elf -> elf.sectionOffset = 1 << 20),
            damage("the section running past the end", elf -> elf.sectionSize = 4096),
            damage("a section longer than any this reads",
                elf -> elf.padding = ElfSection.LONGEST_SECTION + 1),
            damage("a section without bytes in the file", elf -> elf.sectionType = 8),
            damage("the name beyond the names", elf -> elf.nameOffset = 1 << 20),
            damage(
                "the name without its NUL at the names' end", elf -> elf.namesCutAfterName = true),
            damage("a file shorter than an ELF header", elf -> elf.truncateTo = 63));
    }

    @Test
    void fileThatIsNotElfIsNotReadAsOne(@TempDir Path temp) throws Exception {
        Path text = Files.write(temp.resolve("lib.so"), STRINGS);

        assertNull(ElfSection.read(text, LibraryIdentification.SECTION));
        assertEquals("1.0", LibraryIdentification.read(text).get("ProductVersion"));
    }

    private static Arguments damage(String what, Consumer<TinyElf> change) {
        return Arguments.of(what, change);
    }

    /**
     * An ELF file with three sections (none, the names, the identification strings), laid out
     * as header, names, strings, section headers; each field can be set to damage it.
     */
    static final class TinyElf {
        private static final byte[] NAMES =
            "\0.shstrtab\0.cofferlink.ident\0".getBytes(StandardCharsets.US_ASCII);
        private static final int NAMES_OFFSET = 64;
        private static final int IDENT_NAME = 11;

        final boolean wide;
        final ByteOrder order;
        int magic = 0x7f454c46;
        int elfClass;
        int byteOrder;
        int entryLength;
        int count = 3;
        int namesIndex = 1;
        long tableOffset;
        long sectionOffset = NAMES_OFFSET + NAMES.length;
        long sectionSize = STRINGS.length;
        int sectionType = 1;
        long nameOffset = IDENT_NAME;
        boolean namesCutAfterName;
        int padding;
        int truncateTo = -1;

        TinyElf(boolean wide, ByteOrder order) {
            this.wide = wide;
            this.order = order;
            elfClass = wide ? 2 : 1;
            byteOrder = order == ByteOrder.LITTLE_ENDIAN ? 1 : 2;
            entryLength = wide ? 64 : 40;
        }

        byte[] bytes() {
            if (padding > 0) {
                sectionSize = STRINGS.length + padding;
            }
            int namesLength =
                namesCutAfterName ? IDENT_NAME + ".cofferlink.ident".length() : NAMES.length;
            int stringsEnd = NAMES_OFFSET + NAMES.length + STRINGS.length + padding;
            int defaultTable = (stringsEnd + 7) & ~7;
            if (tableOffset == 0) {
                tableOffset = defaultTable;
            }
            ByteBuffer file = ByteBuffer.allocate(defaultTable + 3 * entryLength).order(order);
            file.order(ByteOrder.BIG_ENDIAN).putInt(0, magic).order(order);
            file.put(4, (byte) elfClass).put(5, (byte) byteOrder).put(6, (byte) 1);
            if (wide) {
                file.putLong(0x28, tableOffset);
            } else {
                file.putInt(0x20, (int) tableOffset);
            }
            int at = wide ? 0x3a : 0x2e;
            file.putShort(at, (short) entryLength).putShort(at + 2, (short) count);
            file.putShort(at + 4, (short) namesIndex);
            file.position(NAMES_OFFSET);
            file.put(NAMES).put(STRINGS);
            section(file, defaultTable + entryLength, 1, 3, NAMES_OFFSET, namesLength);
            section(file, defaultTable + 2 * entryLength, nameOffset, sectionType, sectionOffset,
                sectionSize);
            byte[] bytes = file.array();
            if (truncateTo >= 0) {
                byte[] cut = new byte[truncateTo];
                System.arraycopy(bytes, 0, cut, 0, truncateTo);
                return cut;
            }
            return bytes;
        }

        private void section(ByteBuffer file, int at, long name, int type, long offset, long size) {
            file.putInt(at, (int) name).putInt(at + 4, type);
            if (wide) {
                file.putLong(at + 24, offset).putLong(at + 32, size);
            } else {
                file.putInt(at + 16, (int) offset).putInt(at + 20, (int) size);
            }
        }
    }
}
