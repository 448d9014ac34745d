package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.testing.ConnectorClasses;
import com.halvoren.connector.testing.ProcessMemory;
import com.halvoren.connector.testing.TestEnvironment;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Cofferlink.load() with the libraries the connector's classes carry, and the files that load
 * and load(Path) refuse before the JVM maps them. Each case uses a Cofferlink of its own, defined
 * by a class loader of its own, so that each loads (or refuses) afresh.
 */
class BundledLoadTest {
    private static final Class<?>[] NONE = {};
    private static final Class<?>[] PATH = {Path.class};

    @Test
    void eachClassLoaderLoadsTheJarsLibraryForThisJvmFromItsOwnPrivateDirectory() throws Exception {
        NativePlatform platform = NativePlatform.ofRunningJvm();
        Path classes = ConnectorClasses.classDirectory();

        Path first = (Path) ConnectorClasses.callCofferlink(classes, "load", NONE);
        Path second = (Path) ConnectorClasses.callCofferlink(classes, "load", NONE);

        assertEquals(
            TestEnvironment.is32BitJvm() ? NativePlatform.LINUX_X86 : NativePlatform.LINUX_X86_64,
            platform);
        assertNotEquals(first, second);
        for (Path directory : List.of(first, second)) {
            // java.io.tmpdir is /tmp, which others write too: the user's directory is in it.
            assertEquals(Path.of(System.getProperty("java.io.tmpdir"), "cofferlink-0").toRealPath(),
                directory.getParent().toRealPath());
            assertEquals("rwx------", mode(directory));
            assertEquals("r-x------", mode(directory.resolve(platform.fileName())));
            assertTrue(ProcessMemory.isMapped(directory.getFileName() + "/" + platform.fileName()),
                "nothing mapped from " + directory);
        }
    }

    @Test
    void damagedResourceIsRefusedByItsChecksum(@TempDir Path temp) throws Exception {
        ConnectorClasses copy = ConnectorClasses.copyInto(temp.resolve("classes"));
        Path library = copy.library(NativePlatform.ofRunningJvm());
        byte[] bytes = Files.readAllBytes(library);
        bytes[bytes.length / 2] ^= 1;
        Files.write(library, bytes);

        String message = refusal(copy.directory(), "load", NONE);

        assertTrue(message.contains("CRC-32 ") && message.contains("damaged"), message);
    }

    @Test
    void jarWithoutThisJvmsLibraryIsRefusedByPlatform(@TempDir Path temp) throws Exception {
        NativePlatform platform = NativePlatform.ofRunningJvm();
        ConnectorClasses copy = ConnectorClasses.copyInto(temp.resolve("classes"));
        Files.delete(copy.library(platform));

        String message = refusal(copy.directory(), "load", NONE);

        assertTrue(message.startsWith("The connector jar carries no Cofferlink native library for "
                       + platform.directory() + " (a " + platform.jvmKind() + "; this JVM: "),
            message);
    }

    @Test
    void libraryOfAnotherVersionIsRefusedNamingBoth(@TempDir Path temp) throws Exception {
        String version = ConnectorVersion.version();
        String other = version.replaceAll("[0-9]", "9");
        Path library = temp.resolve(TestEnvironment.library().getFileName());
        byte[] bytes = Files.readAllBytes(TestEnvironment.library());
        replaceAll(bytes, "ProductVersion: " + version, "ProductVersion: " + other);
        Files.write(library, bytes);

        String message = refusal(ConnectorClasses.classDirectory(), "load", PATH, library);

        assertEquals("The Cofferlink native library \"" + library + "\" is version " + other
                + ", but the connector's classes are version " + version + "; it is not loaded. "
                + "Use the library of the connector's own release: Cofferlink.load() without a "
                + "path loads the one the jar carries.",
            message);
    }

    @Test
    void fileThatIsNotACofferlinkLibraryIsRefused() throws Exception {
        Path wallet = TestEnvironment.walletLibrary();

        String message = refusal(ConnectorClasses.classDirectory(), "load", PATH, wallet);

        assertEquals("\"" + wallet + "\" carries no Cofferlink identification strings, so it is "
                + "not a Cofferlink native library; it is not loaded.",
            message);
    }

    @Test
    void missingFileIsNamed(@TempDir Path temp) throws Exception {
        Path missing = temp.resolve("libCofferlink-suselinux-x8664.so");

        String message = refusal(ConnectorClasses.classDirectory(), "load", PATH, missing);

        assertTrue(
            message.startsWith("The Cofferlink native library \"" + missing + "\" does not exist."),
            message);
    }

    @ParameterizedTest
    @ValueSource(strings = {"/", "", ".", "libCofferlink-suselinux-x8664.so/.."})
    void pathThatNamesNoFileIsRefused(String path) throws Exception {
        Path library = Path.of(path);

        String message = refusal(ConnectorClasses.classDirectory(), "load", PATH, library);

        assertEquals("\"" + path + "\" names no file, so it is not a Cofferlink native library; "
                + "it is not loaded. Give Cofferlink.load(Path) the path of the library's file, "
                + "or call Cofferlink.load() to load the one the connector jar carries.",
            message);
    }

    @Test
    void otherPlatformsLibraryIsRefusedAsTheWrongArchitecture() throws Exception {
        NativePlatform other = NativePlatform.ofRunningJvm() == NativePlatform.LINUX_X86_64
            ? NativePlatform.LINUX_X86
            : NativePlatform.LINUX_X86_64;
        Path library = ConnectorClasses.bundledLibrary(other);

        Exception refusal = assertThrows(Exception.class,
            ()
                -> ConnectorClasses.callCofferlink(
                    ConnectorClasses.classDirectory(), "load", PATH, library));

        assertEquals("ConnectorException", refusal.getClass().getSimpleName());
        assertTrue(refusal.getMessage().contains("is built for another processor or data model "
                       + "than this JVM"),
            refusal.getMessage());
        assertTrue(refusal.getMessage().contains("The JVM said: ")
                && refusal.getMessage().contains("wrong ELF class"),
            refusal.getMessage());
        assertInstanceOf(UnsatisfiedLinkError.class, refusal.getCause());
    }

    /**
     * The message of the ConnectorException that the call throws; the load's work directory is
     * one of its own, so that what it leaves is told apart from what other suites' JVMs make and
     * reclaim in the shared temporary directory meanwhile, and it must be left empty.
     */
    private static String refusal(
        Path classes, String method, Class<?>[] types, Object... arguments) throws IOException {
        Path work = Files.createTempDirectory("refused-load");
        String configured = System.getProperty(WorkDirectory.PROPERTY);
        System.setProperty(WorkDirectory.PROPERTY, work.toString());
        try {
            Exception refusal = assertThrows(Exception.class,
                () -> ConnectorClasses.callCofferlink(classes, method, types, arguments));
            assertEquals(
                "ConnectorException", refusal.getClass().getSimpleName(), refusal.toString());
            try (Stream<Path> left = Files.list(work)) {
                assertEquals(List.of(), left.collect(Collectors.toUnmodifiableList()),
                    "a private directory was left behind");
            }
            return refusal.getMessage();
        } finally {
            if (configured == null) {
                System.clearProperty(WorkDirectory.PROPERTY);
            } else {
                System.setProperty(WorkDirectory.PROPERTY, configured);
            }
            Files.deleteIfExists(work);
        }
    }

    private static String mode(Path path) throws IOException {
        return PosixFilePermissions.toString(Files.getPosixFilePermissions(path));
    }

    private static void replaceAll(byte[] bytes, String from, String to) {
        byte[] pattern = from.getBytes(StandardCharsets.US_ASCII);
        byte[] replacement = to.getBytes(StandardCharsets.US_ASCII);
        int found = 0;
        for (int at = 0; at <= bytes.length - pattern.length; at++) {
            int i = 0;
            while (i < pattern.length && bytes[at + i] == pattern[i]) {
                i++;
            }
            if (i == pattern.length) {
                System.arraycopy(replacement, 0, bytes, at, replacement.length);
                found++;
            }
        }
        assertTrue(found > 0, "no \"" + from + "\" in the library");
    }
}
