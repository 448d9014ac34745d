package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.LoadedLibrary;
import com.halvoren.connector.testing.TestEnvironment;
import java.nio.file.Path;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** How a JVM's platform, a library file's identity and a loader's refusal are told apart. */
class LoadDiagnosisTest {
    @ParameterizedTest
    @CsvSource({"Linux, amd64, 64, LINUX_X86_64", "Linux, x86_64, 64, LINUX_X86_64",
        "Linux, i386, 32, LINUX_X86", "Linux, i686, 32, LINUX_X86", "Linux, x86, 32, LINUX_X86"})
    void
    platformFollowsProcessorAndDataModel(
        String os, String arch, String model, NativePlatform expected) throws Exception {
        assertEquals(expected, NativePlatform.of(os, arch, model));
    }

    @ParameterizedTest
    @CsvSource({"Linux, amd64, 32", "Linux, i386, 64", "Linux, aarch64, 64", "Mac OS X, amd64, 64"})
    void platformsWithoutALibraryAreRefusedByName(String os, String arch, String model) {
        ConnectorException refusal =
            assertThrows(ConnectorException.class, () -> NativePlatform.of(os, arch, model));

        assertTrue(refusal.getMessage().contains(
                       os + ", os.arch " + arch + ", with a " + model + "-bit data model"),
            refusal.getMessage());
    }

    @Test
    void identificationStringsAreReadFromTheDeliverable() throws Exception {
        Map<String, String> strings = LibraryIdentification.read(TestEnvironment.library());

        assertEquals("HALVOREN", strings.get("CompanyName"));
        assertEquals(
            TestEnvironment.library().getFileName().toString(), strings.get("OriginalFileName"));
        assertEquals(ConnectorVersion.version(), strings.get("ProductVersion"));
    }

    /** The JVM's own texts for the failures that JNI libraries meet most, and what they mean. */
    @ParameterizedTest
    @CsvSource(delimiter = '|',
        value = {"/w/c/lib.so: /w/c/lib.so: wrong ELF class: ELFCLASS64 (Possible cause: can't load AMD 64 "
                + ".so on a IA 32-bit platform)|another processor or data model",
            "/w/c/lib.so: /w/c/lib.so: failed to map segment from shared object|mounted noexec",
            "/w/c/lib.so: /lib64/libc.so.6: version `GLIBC_2.34' not found (required by /w/c/lib.so)"
                + "|needs a newer C library than this node has",
            "/w/c/lib.so: libstdc++.so.6: cannot open shared object file: No such file or directory"
                + "|needs a shared object that this node lacks",
            "Can't load library: /w/c/lib.so|was gone when the JVM loaded it",
            "/w/c/lib.so: undefined symbol: foo|cannot be loaded."})
    void
    loaderTextsNameTheirLikelyCause(String jvmText, String cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError(jvmText);

        ConnectorException explained = assertThrows(ConnectorException.class,
            () -> LoadFailure.raise(error, Path.of("/w/c/lib.so"), Path.of("/w")));

        assertTrue(explained.getMessage().contains(cause), explained.getMessage());
        assertTrue(
            explained.getMessage().endsWith(" The JVM said: " + jvmText), explained.getMessage());
        assertEquals(error, explained.getCause());
    }

    @Test
    void loadedLineNamesFileVersionPlatformAndDirectory() {
        LoadedLibrary library = new LoadedLibrary(
            Path.of("/w/cofferlink1/libX.so"), "1.5.3", "linux-x86_64", Path.of("/w/cofferlink1"));

        String line = library.describe();

        for (String part : new String[] {"libX.so", "1.5.3", "linux-x86_64", "/w/cofferlink1",
                 System.getProperty("os.arch")}) {
            assertTrue(line.contains(part), line);
        }
    }
}
