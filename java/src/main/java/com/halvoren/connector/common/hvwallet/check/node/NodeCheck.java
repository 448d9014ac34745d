package com.halvoren.connector.common.hvwallet.check.node;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.common.hvwallet.LoadedLibrary;
import com.halvoren.connector.common.hvwallet.check.NodeCheckMain;
import com.halvoren.connector.common.hvwallet.check.ShellWord;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport.Status;
import com.halvoren.connector.common.hvwallet.loader.DirectoryTrust;
import com.halvoren.connector.common.hvwallet.loader.NativePlatform;
import com.halvoren.connector.common.hvwallet.loader.WorkDirectory;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.time.Instant;
import java.time.temporal.ChronoUnit;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;

/**
 * Answers on one node whether a substitution would work, and if not, why: the JVM and whether it
 * lets the connector load native code, the library the jar carries for it, the C library, the
 * work directory, the memory-lock limit, the user IDs, where Hadoop's classes come from, and a
 * real substitution on an empty job (and, when asked, one item). It reads no secret: of an item
 * it shows only the length.
 */
public final class NodeCheck {
    public static final String JVM = "JVM";
    public static final String NATIVE_ACCESS = "Native access";
    public static final String C_LIBRARY = "C library";
    public static final String WORK_DIRECTORY = "Work directory";
    public static final String LIBRARY = "Library";
    public static final String LOCKED_MEMORY = "Locked memory";
    public static final String USER_IDS = "User IDs";
    public static final String HADOOP = "Hadoop";
    public static final String WALLET = "Wallet";
    public static final String WALLET_INSTALLATION = "Wallet installation";
    public static final String ITEM = "Item";

    /**
     * The memory-lock limit a node needs for substitutions. Measured with the stand-in wallet, a
     * substitution of four credentials of 2,000 bytes each raised VmLck by one page (4 KiB, on
     * x86-64 and on i386); 64 KiB, the kernel's old default limit, leaves room for longer values,
     * concurrent substitutions and the wallet's own locking.
     */
    public static final long SUBSTITUTION_LOCKED_BYTES = 64 * 1024;

    private static final String HADOOP_VERSION_INFO = "org.apache.hadoop.util.VersionInfo";

    private NodeCheck() {}

    /**
     * Runs every check in this JVM, with Hadoop's classes from its class path (as a task sees
     * them); with {@code item}, also resolves that wallet item.
     */
    public static NodeCheckReport run(Optional<String> item) {
        return run(item, Optional.empty(), "not on the class path");
    }

    /**
     * Runs every check in this JVM; with {@code item}, also resolves that wallet item. For the
     * check's command line, which finds Hadoop's classes itself where they are missing.
     *
     * @param hadoopFrom where the class loader of this check found Hadoop's classes; empty when
     *     they are to come with the class path
     * @param noHadoop what the Hadoop row says when they are missing
     */
    public static NodeCheckReport run(
        Optional<String> item, Optional<String> hadoopFrom, String noHadoop) {
        NodeCheckReport report = new NodeCheckReport(CheckSite.connectorVersion(), CheckSite.host(),
            Instant.now().truncatedTo(ChronoUnit.SECONDS), CheckSite.originOf(NodeCheck.class));
        checkJvm(report);
        addNativeAccessRow(report, Runtime.version().feature(),
            NativeAccess.restrictedAndNotEnabled(Cofferlink.class));
        checkCLibrary(report);
        checkWorkDirectory(report);
        boolean loaded = checkLibrary(report);
        checkUserIds(report);
        boolean hadoop = checkHadoop(report, hadoopFrom, noHadoop);
        long peakLockedBytes = 0;
        if (!loaded) {
            notTried(report, item, "the library did not load (see the Library row)", "");
        } else if (!hadoop) {
            notTried(report, item, "Hadoop's classes were not found (see the Hadoop row)",
                howToRunWithHadoop(report, Runtime.version().feature()));
        } else {
            peakLockedBytes = checkWallet(report, item);
        }
        checkLockedMemory(report, peakLockedBytes);
        return report;
    }

    /** The wallet row, and the item's when one was asked for, for a check that cannot run. */
    private static void notTried(
        NodeCheckReport report, Optional<String> item, String why, String advice) {
        report.add(WALLET, Status.NOT_TRIED, why, advice);
        report.add(WALLET_INSTALLATION, Status.NOT_TRIED, why, "");
        if (item.isPresent()) {
            report.add(ITEM, Status.NOT_TRIED, quoted(item.get()) + ": " + why, "");
        }
    }

    /**
     * Commands that run the check with Hadoop's classes, as they are to be pasted on this node:
     * on a JVM that restricts native access they enable it, which neither `hadoop jar` nor a
     * class path does on its own (Java 11 refuses the option, so it is left out below 22).
     */
    static String howToRunWithHadoop(NodeCheckReport report, int release) {
        String jar = ShellWord.of(report.origin()
                                      .filter(origin -> origin.sha256().isPresent())
                                      .map(origin -> origin.path().toString())
                                      .orElse("cofferlink-connector-" + report.version() + ".jar"));
        boolean restricting = release >= NativeAccess.FIRST_RESTRICTING_RELEASE;
        String hadoopJar =
            NativeAccess.hadoopClientOptions(release) + "hadoop jar " + jar + " check";
        String java = "java " + (restricting ? NativeAccess.ENABLE + " " : "")
            + "-cp \"$(hadoop classpath)\":" + jar + " " + NodeCheckMain.class.getName() + " check";
        return "Run the check as `" + hadoopJar + "`, or as `" + java
            + "`, or set HADOOP_HOME to the node's Hadoop installation.";
    }

    private static void checkJvm(NodeCheckReport report) {
        String jvm = System.getProperty("java.vm.name") + " " + System.getProperty("java.version")
            + ", " + NativePlatform.describeRunningJvm();
        try {
            NativePlatform platform = NativePlatform.ofRunningJvm();
            report.add(JVM, Status.OK, jvm + " (needs " + platform.fileName() + ")", "");
        } catch (ConnectorException e) {
            report.add(JVM, Status.FAIL, jvm, e.getMessage());
        }
    }

    /**
     * The row for native access in a JVM of release {@code release}. Where it is restricted and
     * not enabled, the JVM warns when the library loads, and a JVM told to deny it refuses.
     */
    static void addNativeAccessRow(NodeCheckReport report, int release, boolean notEnabled) {
        if (release < NativeAccess.FIRST_RESTRICTING_RELEASE) {
            report.add(NATIVE_ACCESS, Status.OK, "not restricted by Java " + release, "");
        } else if (notEnabled) {
            report.add(NATIVE_ACCESS, Status.FAIL,
                "Java " + release + " restricts native access, and it is not enabled for the "
                    + "connector's classes",
                "Add " + NativeAccess.ENABLE + " to the JVM options; for YARN tasks to "
                    + "mapreduce.map.java.opts and mapreduce.reduce.java.opts.");
        } else {
            report.add(NATIVE_ACCESS, Status.OK,
                "enabled for the connector's classes (Java " + release + " restricts it)", "");
        }
    }

    private static void checkCLibrary(NodeCheckReport report) {
        try {
            Optional<String> version = GlibcVersion.ofThisProcess();
            if (version.isEmpty()) {
                report.add(C_LIBRARY, Status.FAIL, "no GNU C library found in this process",
                    "The library needs glibc " + NativePlatform.GLIBC_FLOOR + " or later.");
            } else if (!GlibcVersion.atLeast(version.get(), NativePlatform.GLIBC_FLOOR)) {
                report.add(C_LIBRARY, Status.FAIL,
                    "glibc " + version.get() + ", older than " + NativePlatform.GLIBC_FLOOR,
                    "Run the job on nodes with glibc " + NativePlatform.GLIBC_FLOOR + " or later.",
                    glibcFigures(version.get()));
            } else {
                report.add(C_LIBRARY, Status.OK,
                    "glibc " + version.get() + " (needs " + NativePlatform.GLIBC_FLOOR
                        + " or later)",
                    "", glibcFigures(version.get()));
            }
        } catch (IOException | RuntimeException e) {
            report.add(C_LIBRARY, Status.FAIL, "cannot tell: " + e, "");
        }
    }

    private static Map<String, OptionalLong> glibcFigures(String version) {
        String[] parts = version.split("\\.");
        Map<String, OptionalLong> figures = new LinkedHashMap<>();
        figures.put("glibcMajor", OptionalLong.of(Long.parseLong(parts[0])));
        figures.put("glibcMinor", OptionalLong.of(Long.parseLong(parts[1])));
        return figures;
    }

    private static void checkWorkDirectory(NodeCheckReport report) {
        Path root = WorkDirectory.root();
        String named = root + " (from " + WorkDirectory.origin() + ")";
        String advice = "Set -D" + WorkDirectory.PROPERTY + "=DIR to an existing, writable "
            + "directory on a file system mounted without noexec.";
        String notWritable = named + ": not a writable directory";
        try {
            if (!Files.isDirectory(root)) {
                report.add(WORK_DIRECTORY, Status.FAIL, notWritable, advice);
                return;
            }
            Path real = root.toRealPath();
            Optional<String> distrust =
                DirectoryTrust.reasonToDistrust(real, ProcSelf.userIds()[1]);
            if (distrust.isPresent()) {
                report.add(WORK_DIRECTORY, Status.FAIL,
                    named + ": " + distrust.get()
                        + ", so another user could replace the library before it is loaded",
                    DirectoryTrust.ADVICE);
                return;
            }
            Optional<ProcSelf.Mount> mount = ProcSelf.mountOf(real);
            if (!ProcSelf.effectiveUserCanWrite(real)
                || (mount.isPresent() && mount.get().options().contains("ro"))) {
                report.add(WORK_DIRECTORY, Status.FAIL, notWritable, advice);
            } else if (mount.isEmpty()) {
                report.add(WORK_DIRECTORY, Status.NOTE, named + ": mount not found", "");
            } else {
                String where = named + ", on " + mount.get().mountPoint() + " ("
                    + mount.get().type() + ", " + String.join(",", mount.get().options()) + ")";
                if (mount.get().noexec()) {
                    report.add(WORK_DIRECTORY, Status.FAIL, where,
                        "Mounted noexec, so the "
                            + "library cannot be mapped from there. " + advice);
                } else {
                    report.add(WORK_DIRECTORY, Status.OK, where, "");
                }
            }
        } catch (IOException | RuntimeException e) {
            report.add(WORK_DIRECTORY, Status.FAIL, named + ": " + e, advice);
        }
    }

    private static boolean checkLibrary(NodeCheckReport report) {
        try {
            Cofferlink.load();
            LoadedLibrary library = Cofferlink.loaded().orElseThrow();
            report.add(LIBRARY, Status.OK,
                library.file().getFileName() + " " + library.version() + " (" + library.platform()
                    + "), loaded from " + library.directory(),
                "");
            return true;
        } catch (ConnectorException | IOException | RuntimeException e) {
            report.add(LIBRARY, Status.FAIL, e.getMessage(), "");
            return false;
        }
    }

    private static void checkUserIds(NodeCheckReport report) {
        try {
            long[] ids = ProcSelf.userIds();
            if (ids[0] == ids[1]) {
                report.add(USER_IDS, Status.OK, "real = effective = " + ids[0], "");
            } else {
                report.add(USER_IDS, Status.NOTE,
                    "real " + ids[0] + ", effective " + ids[1]
                        + ": the wallet's helper must pass the library's trust checks",
                    "");
            }
        } catch (IOException | RuntimeException e) {
            report.add(USER_IDS, Status.FAIL, "cannot tell: " + e, "");
        }
    }

    /** Whether the class loader of this check sees Hadoop's job classes; for the command line. */
    public static boolean hadoopIsPresent() {
        try {
            Class.forName(HadoopClassPath.HADOOP_JOB, false, NodeCheck.class.getClassLoader());
            return true;
        } catch (ClassNotFoundException | LinkageError e) {
            return false;
        }
    }

    private static boolean checkHadoop(
        NodeCheckReport report, Optional<String> hadoopFrom, String noHadoop) {
        if (!hadoopIsPresent()) {
            report.add(HADOOP, Status.NOTE, noHadoop, "");
            return false;
        }
        report.add(HADOOP, Status.OK,
            hadoopVersion() + ", "
                + hadoopFrom.map(from -> "from " + from).orElse("on the class path"),
            "");
        return true;
    }

    /** Asked by name: this class must load where Hadoop is missing. */
    private static String hadoopVersion() {
        try {
            Object version =
                Class.forName(HADOOP_VERSION_INFO, true, NodeCheck.class.getClassLoader())
                    .getMethod("getVersion")
                    .invoke(null);
            return "Hadoop " + version;
        } catch (ReflectiveOperationException | LinkageError e) {
            return "Hadoop of unknown version";
        }
    }

    /**
     * Runs the substitutions (WalletProbe needs Hadoop's classes even to be verified, so it is
     * made only here) and returns the most memory locked while they ran.
     */
    private static long checkWallet(NodeCheckReport report, Optional<String> item) {
        WalletProbe probe = new WalletProbe();
        try {
            probe.substituteEmptyJob();
            report.add(WALLET, Status.OK,
                "client directory " + clientDirectory()
                    + ", release 16.10 loaded, checked and freed",
                "");
        } catch (ConnectorException e) {
            report.add(
                WALLET, Status.FAIL, e.getMessage(), WalletAdvice.forMessage(e.getMessage()));
        } catch (IOException | RuntimeException e) {
            report.add(WALLET, Status.FAIL, "cannot make a Hadoop job: " + e, "");
        }
        checkWalletInstallation(report);
        // Tried even after a failed wallet row: the item's own message is what was asked for.
        if (item.isPresent()) {
            checkItem(report, probe, item.get());
        }
        return probe.peakLockedBytes();
    }

    /**
     * Judges the installation that the library found (it names the client directory in the
     * hand-off file): what its owners and modes let other users than root do to every connector
     * JVM on the node, which the library itself does not look at where the user IDs are equal.
     */
    private static void checkWalletInstallation(NodeCheckReport report) {
        Path handOff = Cofferlink.loaded().orElseThrow().handOffFile();
        try {
            Path clientDirectory =
                handOff.getParent().resolve(Files.readString(handOff, StandardCharsets.UTF_8));
            WalletInstallationTrust.Finding finding = WalletInstallationTrust.judge(
                clientDirectory, NativePlatform.ofRunningJvm().walletDirectory());
            switch (finding.kind()) {
                case TRUSTED:
                    report.add(WALLET_INSTALLATION, Status.OK, finding.text(), "");
                    break;
                case UNTRUSTED:
                    report.add(WALLET_INSTALLATION, Status.FAIL, finding.text(), finding.fix());
                    break;
                case MISSING:
                    report.add(WALLET_INSTALLATION, Status.NOT_TRIED,
                        finding.text() + " (see the Wallet row)", "");
                    break;
            }
        } catch (NoSuchFileException e) {
            report.add(WALLET_INSTALLATION, Status.NOT_TRIED,
                "the library found no installation (see the Wallet row)", "");
        } catch (ConnectorException | IOException | RuntimeException e) {
            report.add(WALLET_INSTALLATION, Status.FAIL, "cannot tell: " + e, "");
        }
    }

    private static void checkItem(NodeCheckReport report, WalletProbe probe, String item) {
        try {
            int length = probe.itemLength(item);
            report.add(ITEM, Status.OK,
                quoted(item) + " resolves to a value of " + length + " bytes", "",
                Map.of("valueBytes", OptionalLong.of(length)));
        } catch (ConnectorException e) {
            report.add(ITEM, Status.FAIL, quoted(item) + ": " + e.getMessage(),
                WalletAdvice.forMessage(e.getMessage()));
        } catch (IOException | RuntimeException e) {
            report.add(ITEM, Status.FAIL, quoted(item) + ": " + e, "");
        }
    }

    private static String quoted(String item) {
        return "\"" + item + "\"";
    }

    private static void checkLockedMemory(NodeCheckReport report, long peakLockedBytes) {
        String need = size(SUBSTITUTION_LOCKED_BYTES) + " needed";
        String measured = peakLockedBytes > 0
            ? "; VmLck during this check's substitution: " + size(peakLockedBytes)
            : "";
        try {
            ProcSelf.Limit limit = ProcSelf.memoryLockLimit();
            String limits =
                "RLIMIT_MEMLOCK soft " + size(limit.soft()) + ", hard " + size(limit.hard());
            Map<String, OptionalLong> figures = new LinkedHashMap<>();
            figures.put("memlockSoftBytes", limit.soft());
            figures.put("memlockHardBytes", limit.hard());
            figures.put("neededBytes", OptionalLong.of(SUBSTITUTION_LOCKED_BYTES));
            figures.put("vmLckPeakBytes",
                peakLockedBytes > 0 ? OptionalLong.of(peakLockedBytes) : OptionalLong.empty());
            if (ProcSelf.canLockWithoutLimit()) {
                report.add(LOCKED_MEMORY, Status.OK,
                    limits + "; CAP_IPC_LOCK, so no limit applies" + measured, "", figures);
            } else if (limit.hard().isEmpty()
                || limit.hard().getAsLong() >= SUBSTITUTION_LOCKED_BYTES) {
                // The library raises its soft limit to the hard one when locking is refused.
                report.add(LOCKED_MEMORY, Status.OK, limits + "; " + need + measured, "", figures);
            } else {
                report.add(LOCKED_MEMORY, Status.FAIL, limits + ", below the " + need + measured,
                    WalletAdvice.RAISE_MEMORY_LOCK_LIMIT
                        + ": below it the secrets stay in memory that can be paged out.",
                    figures);
            }
        } catch (IOException | RuntimeException e) {
            report.add(LOCKED_MEMORY, Status.FAIL, "cannot tell: " + e, "");
        }
    }

    private static String clientDirectory() {
        Path handOff = Cofferlink.loaded().orElseThrow().handOffFile();
        try {
            return Files.readString(handOff, StandardCharsets.UTF_8);
        } catch (IOException e) {
            return "unknown (" + e + ")";
        }
    }

    private static String size(OptionalLong bytes) {
        return bytes.isEmpty() ? "unlimited" : size(bytes.getAsLong());
    }

    private static String size(long bytes) {
        if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
            return bytes / (1024 * 1024) + " MiB";
        }
        return bytes % 1024 == 0 ? bytes / 1024 + " KiB" : bytes + " bytes";
    }
}
