package com.halvoren.connector.common.hvwallet.check.node;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Optional;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The version of the C library that the JVM runs on. gnu_get_libc_version() is out of Java's
 * reach, so it is read from the library file the process mapped: glibc carries its banner,
 * "... release version 2.36 ...", in its bytes.
 */
final class GlibcVersion {
    private static final Pattern BANNER = Pattern.compile("release version ([0-9]+\\.[0-9]+)");

    private GlibcVersion() {}

    /** The mapped glibc's version, for example "2.36"; empty when none is mapped (musl). */
    static Optional<String> ofThisProcess() throws IOException {
        Optional<Path> library = ProcSelf.cLibrary();
        if (library.isEmpty()) {
            return Optional.empty();
        }
        // ISO-8859-1 maps every byte to one character, so the pattern sees the bytes as they are.
        String bytes = new String(Files.readAllBytes(library.get()), StandardCharsets.ISO_8859_1);
        Matcher matcher = BANNER.matcher(bytes);
        return matcher.find() ? Optional.of(matcher.group(1)) : Optional.empty();
    }

    /** Whether {@code version} ("major.minor") is at least {@code floor}. */
    static boolean atLeast(String version, String floor) {
        String[] have = version.split("\\.");
        String[] need = floor.split("\\.");
        int major = Integer.compare(Integer.parseInt(have[0]), Integer.parseInt(need[0]));
        return major != 0 ? major > 0 : Integer.parseInt(have[1]) >= Integer.parseInt(need[1]);
    }
}
