package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.util.Set;

/**
 * The platforms for which the connector jar carries a native library, and which of them a JVM
 * needs: the processor (os.arch) and the data model (sun.arch.data.model) decide, since a 32-bit
 * JVM on an x86-64 machine needs the i386 library.
 */
public enum NativePlatform {
    LINUX_X86_64("linux-x86_64", "suselinux-x8664", "64"),
    LINUX_X86("linux-x86", "suselinux-i386", "32");

    /** The oldest C library (glibc) that the shipped native libraries load on. */
    public static final String GLIBC_FLOOR = "2.17";

    private static final Set<String> X86_64_NAMES = Set.of("amd64", "x86_64");
    private static final Set<String> X86_NAMES = Set.of("x86", "i386", "i486", "i586", "i686");

    private final String directory;
    private final String walletDirectory;
    private final String fileName;
    private final String dataModel;

    NativePlatform(String directory, String walletDirectory, String dataModel) {
        this.directory = directory;
        this.walletDirectory = walletDirectory;
        // concat, not +, as a successful load needs it: see LoadedLibrary.describe.
        this.fileName = "libCofferlink-".concat(walletDirectory).concat(".so");
        this.dataModel = dataModel;
    }

    /** The platform's directory in the jar, for example "linux-x86_64". */
    public String directory() {
        return directory;
    }

    /**
     * The wallet's directory for this platform's library, for example "suselinux-x8664", which
     * the deliverable's name carries too.
     */
    public String walletDirectory() {
        return walletDirectory;
    }

    /** The deliverable's file name, for example "libCofferlink-suselinux-x8664.so". */
    public String fileName() {
        return fileName;
    }

    /**
     * The resource's name relative to the package that holds the jar's resources,
     * com.halvoren.connector.common.hvwallet: native/{directory}/{file name}.
     */
    public String resourceName() {
        // Not joined with +, as a successful load needs it: see LoadedLibrary.describe.
        return String.join("/", "native", directory, fileName);
    }

    /** "64-bit JVM" or "32-bit JVM". */
    public String jvmKind() {
        return dataModel + "-bit JVM";
    }

    /** The platform that the running JVM needs. */
    public static NativePlatform ofRunningJvm() throws ConnectorException {
        return of(System.getProperty("os.name"), System.getProperty("os.arch"),
            System.getProperty("sun.arch.data.model"));
    }

    /** The running JVM as operators name it: "Linux, os.arch amd64, 64-bit data model". */
    public static String describeRunningJvm() {
        // Appended, not joined with +, as the load's log line holds it: see LoadedLibrary.describe.
        return new StringBuilder(64)
            .append(System.getProperty("os.name"))
            .append(", os.arch ")
            .append(System.getProperty("os.arch"))
            .append(", ")
            .append(System.getProperty("sun.arch.data.model"))
            .append("-bit data model")
            .toString();
    }

    static NativePlatform of(String osName, String osArch, String dataModel)
        throws ConnectorException {
        if ("Linux".equals(osName)) {
            if (X86_64_NAMES.contains(osArch) && "64".equals(dataModel)) {
                return LINUX_X86_64;
            }
            if (X86_NAMES.contains(osArch) && "32".equals(dataModel)) {
                return LINUX_X86;
            }
        }
        return Refusal.raise("The Cofferlink native library exists for Linux on x86-64 "
            + "(a 64-bit JVM) and on i386 (a 32-bit JVM) only; this JVM runs on " + osName
            + ", os.arch " + osArch + ", with a " + dataModel + "-bit data model. Run the job in "
            + "a JVM of one of those two kinds.");
    }
}
