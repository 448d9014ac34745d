package com.halvoren.connector.common.hvwallet.check.node;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.check.NodeCheckMain;
import com.halvoren.connector.common.hvwallet.check.ReportSchema;
import com.halvoren.connector.common.hvwallet.check.ShellWord;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport.Status;
import com.halvoren.connector.common.hvwallet.loader.ConnectorVersion;
import com.halvoren.connector.common.hvwallet.loader.NativePlatform;
import com.halvoren.connector.common.hvwallet.loader.WorkDirectory;
import com.halvoren.connector.testing.ConnectorClasses;
import com.halvoren.connector.testing.FakeInstallation;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Outcome;
import com.halvoren.connector.testing.NativeLibrary;
import com.halvoren.connector.testing.OwnedDirectory;
import com.halvoren.connector.testing.StandInWallet;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.time.Instant;
import java.time.temporal.ChronoUnit;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Optional;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The node check as an operator runs it: a new JVM of this suite's kind with a wallet
 * installation of its own in a private mount namespace, on a node that works and on a node with
 * each fault the check names. Its JSON form is read back row by row.
 */
class NodeCheckTest {
    private static final String ITEM = "check.item";
    private static final String ITEM_VALUE = "twelve bytes";
    /** A JDK whose JVM restricts native access (release 22 or later). */
    private static final Path RESTRICTING_JDK = Path.of("/usr/lib/jvm/temurin-25-jdk-amd64");

    /** One row of the JSON form. */
    static final class Row {
        private final String status;
        private final String value;
        private final String advice;
        /** As the JSON form wrote them: a number, or null. Not compared by equals. */
        private final Map<String, String> figures;

        Row(String status, String value, String advice) {
            this(status, value, advice, Map.of());
        }

        Row(String status, String value, String advice, Map<String, String> figures) {
            this.status = status;
            this.value = value;
            this.advice = advice;
            this.figures = figures;
        }

        Map<String, String> figures() {
            return figures;
        }

        String status() {
            return status;
        }

        String value() {
            return value;
        }

        String advice() {
            return advice;
        }

        @Override
        public boolean equals(Object other) {
            if (!(other instanceof Row)) {
                return false;
            }
            Row row = (Row) other;
            return status.equals(row.status) && value.equals(row.value)
                && advice.equals(row.advice);
        }

        @Override
        public int hashCode() {
            return Objects.hash(status, value, advice);
        }

        @Override
        public String toString() {
            return "Row[status=" + status + ", value=" + value + ", advice=" + advice + "]";
        }
    }

    @Test
    void workingNodePassesAndShowsOnlyTheItemsLength(@TempDir Path temp) throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        StandInWallet.put(ITEM, ITEM_VALUE);

        Outcome outcome = check(new JvmCommand(), installation, "--item", ITEM, "--json");

        Map<String, Row> rows = rows(outcome);
        assertEquals(0, outcome.exitCode(), outcome.output());
        assertFalse(outcome.output().contains(ITEM_VALUE), outcome.output());
        for (Row row : rows.values()) {
            assertTrue(row.status().equals("ok"), rows.toString());
        }
        assertEquals("client directory " + Path.of(installation.clientDirectory()).toRealPath()
                + ", release 16.10 loaded, checked and freed",
            rows.get(NodeCheck.WALLET).value());
        assertEquals(
            "\"" + ITEM + "\" resolves to a value of 12 bytes", rows.get(NodeCheck.ITEM).value());
        assertTrue(rows.get(NodeCheck.LIBRARY)
                       .value()
                       .startsWith(NativePlatform.ofRunningJvm().fileName() + " "),
            rows.get(NodeCheck.LIBRARY).value());

        Outcome table = check(new JvmCommand(), installation);
        assertEquals(0, table.exitCode(), table.output());
        assertTrue(
            table.output().endsWith("Result: a substitution would work here.\n"), table.output());
    }

    @Test
    void differingUserIdsWithATrustedHelperPass(@TempDir Path temp) throws Exception {
        // Such a process ignores LD_PRELOAD, so a sanitized stand-in wallet would bring its
        // sanitizer runtime in late, which aborts the process.
        assumeTrue(System.getProperty("cofferlink.sanitizer", "").isEmpty(),
            "the stand-in wallet is a sanitizer build");
        FakeInstallation installation = FakeInstallation.createIn(temp);
        installation.makeHelperTrusted();

        Outcome outcome = check(
            new JvmCommand().through("setpriv", "--ruid=1000", "--euid=0"), installation, "--json");

        Map<String, Row> rows = rows(outcome);
        assertEquals(0, outcome.exitCode(), outcome.output());
        assertEquals(new Row("note",
                         "real 1000, effective 0: the wallet's helper must pass the library's "
                             + "trust checks",
                         ""),
            rows.get(NodeCheck.USER_IDS));
        assertEquals("ok", rows.get(NodeCheck.WALLET).status());
    }

    /** The faults the check names, each with the row that must fail and what it must say. */
    enum Fault {
        NOT_INSTALLED(NodeCheck.WALLET, "The Halvoren Wallet software is not installed"),
        WALLET_LIBRARY_MISSING(NodeCheck.WALLET, "/libhvwallet.so\")"),
        HELPER_REFUSED(NodeCheck.WALLET, "does not have the set-user-ID on execution bit set"),
        NOEXEC_WORK_DIRECTORY(NodeCheck.WORK_DIRECTORY, "noexec"),
        OTHER_USERS_WORK_DIRECTORY(NodeCheck.WORK_DIRECTORY,
            "/others\" is owned by uid 65534 (nobody), not by root or by this JVM's user (uid 0), "
                + "so another user could replace the library before it is loaded"),
        GROUP_WRITABLE_ABOVE_WORK_DIRECTORY(NodeCheck.WORK_DIRECTORY,
            "/shared\" (owned by uid 0 (root), mode 0775) can be written by its group or others "
                + "and has no sticky bit"),
        LOW_MEMORY_LOCK_LIMIT(NodeCheck.LOCKED_MEMORY,
            "RLIMIT_MEMLOCK soft 4 KiB, hard 4 KiB, below the 64 KiB needed"),
        WRONG_ARCHITECTURE(NodeCheck.LIBRARY,
            "The connector jar carries no Cofferlink native "
                + "library for "),
        ITEM_MISSING(NodeCheck.ITEM,
            "\"no.such.item\": Attempt to get value from Halvoren Wallet failed because: ",
            "--item", "no.such.item");

        final String row;
        final String says;
        final List<String> options;

        Fault(String row, String says, String... options) {
            this.row = row;
            this.says = says;
            this.options = List.of(options);
        }
    }

    @ParameterizedTest
    @EnumSource(Fault.class)
    void eachFaultFailsTheNodeInItsOwnRow(Fault fault, @TempDir Path temp) throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        JvmCommand command = new JvmCommand();
        switch (fault) {
            case NOT_INSTALLED:
                installation = null;
                break;
            case WALLET_LIBRARY_MISSING:
                Files.delete(installation.walletLibrary());
                break;
            case HELPER_REFUSED:
                command.through("setpriv", "--ruid=1000", "--euid=0");
                break;
            case NOEXEC_WORK_DIRECTORY: {
                Path noexec = Files.createDirectory(temp.resolve("noexec"));
                command
                    .inPrivateMountNamespaceAfter(
                        "mount -t tmpfs -o noexec,mode=0755 cofferlink-noexec " + noexec)
                    .withProperty(WorkDirectory.PROPERTY, noexec.toString());
                break;
            }
            case OTHER_USERS_WORK_DIRECTORY:
                command.withProperty(WorkDirectory.PROPERTY,
                    OwnedDirectory.create(temp.resolve("others"), 65534, "rwxrwxrwx", false)
                        .toString());
                break;
            case GROUP_WRITABLE_ABOVE_WORK_DIRECTORY: {
                Path shared = OwnedDirectory.create(temp.resolve("shared"), 0, "rwxrwxr-x", false);
                command.withProperty(WorkDirectory.PROPERTY,
                    OwnedDirectory.create(shared.resolve("work"), 0, "rwxr-xr-x", false)
                        .toString());
                break;
            }
            case LOW_MEMORY_LOCK_LIMIT:
                command.through(
                    "setpriv", "--bounding-set=-ipc_lock", "prlimit", "--memlock=4096:4096");
                break;
            case ITEM_MISSING:
                break;
            case WRONG_ARCHITECTURE: {
                ConnectorClasses classes = ConnectorClasses.copyInto(temp.resolve("classes"));
                Files.delete(classes.library(NativePlatform.ofRunningJvm()));
                command.withClassPath(JvmCommand.classPathWithConnectorFrom(classes.directory()));
                break;
            }
        }

        List<String> options = new ArrayList<>(fault.options);
        options.add("--json");
        Outcome outcome = check(command, installation, options.toArray(String[] ::new));

        Map<String, Row> rows = rows(outcome);
        assertEquals(1, outcome.exitCode(), outcome.output());
        Row row = rows.get(fault.row);
        assertEquals("fail", row.status(), rows.toString());
        assertTrue(row.value().contains(fault.says), row.toString());
    }

    /** Nodes whose work directory the loader takes, which the check must pass as well. */
    enum GoodWorkDirectory {
        /** Judged for the effective user, which loads, not for the real one. */
        REAL_USER_OTHER_THAN_EFFECTIVE,
        /** A line of mountinfo that is not UTF-8 must not stop the check. */
        MOUNT_POINT_NOT_UTF8,
        ROOTS_STICKY
    }

    @ParameterizedTest
    @EnumSource(GoodWorkDirectory.class)
    void workDirectoryRowPassesWhereTheLoaderLoads(GoodWorkDirectory node, @TempDir Path temp)
        throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        Path work = temp.resolve("work");
        JvmCommand command = new JvmCommand();
        switch (node) {
            case REAL_USER_OTHER_THAN_EFFECTIVE:
                // The test's directory is root's alone: the real user must be able to reach it.
                Files.setPosixFilePermissions(temp, PosixFilePermissions.fromString("rwxr-xr-x"));
                OwnedDirectory.create(work, 0, "rwxr-xr-x", false);
                command.through("setpriv", "--ruid=65534", "--euid=0");
                break;
            case MOUNT_POINT_NOT_UTF8:
                OwnedDirectory.create(work, 0, "rwx------", false);
                command.inPrivateMountNamespaceAfter("bytes=$(printf '%s/\\377' " + temp
                    + ")\nmkdir \"$bytes\"\nmount -t tmpfs -o mode=0755 cofferlink-bytes \"$bytes\"");
                break;
            case ROOTS_STICKY:
                OwnedDirectory.create(work, 0, "rwxrwxrwx", true);
                break;
        }
        command.withProperty(WorkDirectory.PROPERTY, work.toString());

        Map<String, Row> rows = rows(check(command, installation, "--json"));

        Row row = rows.get(NodeCheck.WORK_DIRECTORY);
        assertEquals("ok", row.status(), rows.toString());
        assertTrue(
            row.value().startsWith(work + " (from cofferlink.workdir), on "), row.toString());
        assertEquals("ok", rows.get(NodeCheck.LIBRARY).status(), rows.toString());
    }

    @Test
    void tableShowsAHostileItemAndPathOnTheirOwnLinesBeforeTheRealVerdict(@TempDir Path temp)
        throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        String forged = "\nResult: a substitution would work here.";
        // Named by the property and, as a mount point, by mountinfo.
        Path work = Files.createDirectory(temp.resolve("work" + forged));
        JvmCommand command =
            new JvmCommand()
                .inPrivateMountNamespaceAfter("mount -t tmpfs -o mode=0755 cofferlink-forged "
                    + ShellWord.of(work.toString()))
                .withProperty(WorkDirectory.PROPERTY, work.toString());

        Outcome outcome = check(command, installation, "--item", "x" + forged + "\u001b[2J");

        assertEquals(1, outcome.exitCode(), outcome.output());
        String table = outcome.programOutput();
        assertEquals(List.of("Result: a substitution would NOT work here."),
            table.lines().filter(line -> line.startsWith("Result:")).collect(Collectors.toList()),
            table);
        assertTrue(table.endsWith("Result: a substitution would NOT work here.\n"), table);
        assertTrue(table.lines().anyMatch(line
                       -> line.startsWith("Item ")
                           && line.contains("\"x\\nResult: a substitution would work "
                               + "here.\\u001b[2J\": ")),
            table);
        String shownWork = "work\\nResult: a substitution would work here.";
        assertTrue(table.lines().anyMatch(line
                       -> line.startsWith("Work directory ")
                           && line.contains(shownWork + " (from cofferlink.workdir), on " + temp
                               + "/" + shownWork + " (tmpfs, ")),
            table);
        assertEquals(-1, table.indexOf('\u001b'), table);
    }

    /**
     * Installations laid out in the test's directory, and what the installation's row must say
     * of each: who other than root could change the wallet library there, or nothing.
     */
    enum InstallationLayout {
        ROOTS_AND_WRITABLE_BY_ROOT_ALONE(null, null),
        /** As /tmp: others may add entries there, but not rename root's. */
        ROOTS_STICKY_DIRECTORY_ABOVE(null, null),
        GROUP_WRITABLE_DIRECTORY(
            "the installation's \"%c/16.10/hvwallet\" can be written by its group "
                + "(mode 0775)",
            "chmod go-w %c/16.10/hvwallet"),
        /**
         * Inside the installation even the sticky bit does not do: a missing entry could be added.
         */
        STICKY_CLIENT_DIRECTORY("the installation's \"%c\" can be written by its group and others "
                + "(mode 1777)",
            "chmod go-w %c"),
        OTHERS_WRITABLE_DIRECTORY_ABOVE("the directory \"%t/above\" above the installation can be "
                + "written by others (mode 0757, no sticky bit)",
            "chmod go-w %t/above"),
        DIRECTORY_OF_ANOTHER_USER("the installation's \"%c/16.10\" is owned by uid 65534 (nobody), "
                + "not by root",
            "chown root %c/16.10"),
        LIBRARY_WRITABLE_BY_OTHERS("the wallet library \"%l\" can be written by its group and "
                + "others (mode 0666)",
            "chmod go-w %l"),
        /** The prefix the package entry names is a link of root's into a tree anyone may change. */
        LINK_INTO_A_WRITABLE_TREE("the directory \"%t/shared\" above the installation can be "
                + "written by its group and others (mode 0777, no sticky bit)",
            "chmod go-w %t/shared"),
        /** A relative link inside the installation, followed from where it lies. */
        RELATIVE_LINK_OUT_OF_THE_INSTALLATION("the installation's \"%t/shared\" can be written "
                + "by its group and others (mode 0777)",
            "chmod go-w %t/shared"),
        /** Its owner may replace a link in a sticky directory. */
        LINK_OF_ANOTHER_USER_IN_A_STICKY_DIRECTORY(
            "the symbolic link \"%t/sticky/prefix\" is owned "
                + "by uid 65534 (nobody), who may replace it in the sticky directory \"%t/sticky\"",
            "chown -h root %t/sticky/prefix");

        /** The row's text up to ", so a user other than root ..."; null where the row passes. */
        final String says;
        /** The command the advice gives. */
        final String fix;

        InstallationLayout(String says, String fix) {
            this.says = says;
            this.fix = fix;
        }
    }

    @ParameterizedTest
    @EnumSource(InstallationLayout.class)
    void walletInstallationRowFailsWhereOthersThanRootCanChangeTheLibrary(
        InstallationLayout layout, @TempDir Path temp) throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        Path client = Path.of(installation.clientDirectory());
        switch (layout) {
            case ROOTS_AND_WRITABLE_BY_ROOT_ALONE:
                break;
            case ROOTS_STICKY_DIRECTORY_ABOVE:
                installation = FakeInstallation.createIn(
                    OwnedDirectory.create(temp.resolve("above"), 0, "rwxrwxrwx", true));
                break;
            case GROUP_WRITABLE_DIRECTORY:
                Files.setPosixFilePermissions(
                    client.resolve("16.10/hvwallet"), PosixFilePermissions.fromString("rwxrwxr-x"));
                break;
            case STICKY_CLIENT_DIRECTORY:
                Files.setAttribute(client, "unix:mode", 01777);
                break;
            case OTHERS_WRITABLE_DIRECTORY_ABOVE:
                installation = FakeInstallation.createIn(
                    OwnedDirectory.create(temp.resolve("above"), 0, "rwxr-xrwx", false));
                break;
            case DIRECTORY_OF_ANOTHER_USER:
                Files.setAttribute(client.resolve("16.10"), "unix:uid", 65534);
                break;
            case LIBRARY_WRITABLE_BY_OTHERS:
                Files.setPosixFilePermissions(
                    installation.walletLibrary(), PosixFilePermissions.fromString("rw-rw-rw-"));
                break;
            case LINK_INTO_A_WRITABLE_TREE:
                installation = FakeInstallation
                                   .createIn(OwnedDirectory.create(
                                       temp.resolve("shared"), 0, "rwxrwxrwx", false))
                                   .reachedThrough(temp.resolve("link"));
                break;
            case RELATIVE_LINK_OUT_OF_THE_INSTALLATION: {
                // hvwallet/suselinux-...: a link up to the test's directory and down into shared.
                Path platform = installation.walletLibrary().getParent();
                Path shared = OwnedDirectory.create(temp.resolve("shared"), 0, "rwxrwxrwx", false);
                Files.move(platform, shared.resolve("platform"));
                Files.createSymbolicLink(
                    platform, platform.getParent().relativize(shared.resolve("platform")));
                break;
            }
            case LINK_OF_ANOTHER_USER_IN_A_STICKY_DIRECTORY: {
                Path sticky = OwnedDirectory.create(temp.resolve("sticky"), 0, "rwxrwxrwx", true);
                installation = installation.reachedThrough(sticky.resolve("prefix"));
                Files.setAttribute(
                    sticky.resolve("prefix"), "unix:uid", 65534, LinkOption.NOFOLLOW_LINKS);
                break;
            }
        }

        Outcome outcome = check(new JvmCommand(), installation, "--json");

        Map<String, Row> rows = rows(outcome);
        Row row = rows.get(NodeCheck.WALLET_INSTALLATION);
        // The library loads the wallet library all the same.
        assertEquals("ok", rows.get(NodeCheck.WALLET).status(), rows.toString());
        if (layout.says == null) {
            assertEquals(0, outcome.exitCode(), outcome.output());
            assertEquals(new Row("ok",
                             "\"" + installation.walletLibrary() + "\" and every directory from / "
                                 + "down to it are root's, and no one else can change them",
                             ""),
                row);
            return;
        }
        assertEquals(1, outcome.exitCode(), outcome.output());
        assertEquals(
            new Row("fail",
                filledIn(layout.says, temp, client, installation.walletLibrary())
                    + ", so a user other than root can change the wallet library that "
                    + "every connector JVM on this node loads",
                "As root: " + filledIn(layout.fix, temp, client, installation.walletLibrary())
                    + ". The wallet library and every directory from / down to it must be "
                    + "owned by root and writable by root alone; above the installation a "
                    + "directory of root's with the sticky bit (as /tmp) will do."),
            row);
    }

    /** {@code text} with %t, %c and %l: the test's directory, the client directory, the library. */
    private static String filledIn(String text, Path temp, Path client, Path library) {
        return text.replace("%t", temp.toString())
            .replace("%c", client.toString())
            .replace("%l", library.toString());
    }

    @Test
    void nativeAccessFailsOnlyWhereRestrictedAndNotEnabled() {
        NodeCheckReport report = emptyReport();
        NodeCheck.addNativeAccessRow(report, 21, true);
        assertEquals(Status.OK, report.row(NodeCheck.NATIVE_ACCESS).get().status());
        assertTrue(report.passed());

        report = emptyReport();
        NodeCheck.addNativeAccessRow(report, 25, false);
        assertEquals(Status.OK, report.row(NodeCheck.NATIVE_ACCESS).get().status());

        report = emptyReport();
        NodeCheck.addNativeAccessRow(report, 22, true);
        NodeCheckReport.Row row = report.row(NodeCheck.NATIVE_ACCESS).get();
        assertEquals(Status.FAIL, row.status());
        assertFalse(report.passed());
        assertEquals("Java 22 restricts native access, and it is not enabled for the connector's "
                + "classes",
            row.value());
        assertEquals("Add --enable-native-access=ALL-UNNAMED to the JVM options; for YARN tasks "
                + "to mapreduce.map.java.opts and mapreduce.reduce.java.opts.",
            row.advice());
    }

    @Test
    void restrictingJvmIsAskedWhetherItEnablesNativeAccess() {
        assumeTrue(Files.isExecutable(RESTRICTING_JDK.resolve("bin/java")),
            "no JDK of a release that restricts native access at " + RESTRICTING_JDK);
        String jar = System.getProperty("cofferlink.jar");

        // A task's JVM: the connector on the class path, with and without the option.
        Map<String, Row> plain = rows(new JvmCommand()
                                          .withJava(RESTRICTING_JDK)
                                          .withClassPath(jar)
                                          .run(NodeCheckMain.class, "check", "--json"));
        Map<String, Row> enabled = rows(new JvmCommand()
                                            .withJava(RESTRICTING_JDK)
                                            .withOption("--enable-native-access=ALL-UNNAMED")
                                            .withClassPath(jar)
                                            .run(NodeCheckMain.class, "check", "--json"));
        // java -jar takes the option from the jar's manifest.
        Map<String, Row> fromManifest = rows(
            new JvmCommand().withJava(RESTRICTING_JDK).runJar(Path.of(jar), "check", "--json"));

        assertEquals("fail", plain.get(NodeCheck.NATIVE_ACCESS).status(), plain.toString());
        assertTrue(plain.get(NodeCheck.NATIVE_ACCESS)
                       .advice()
                       .startsWith("Add --enable-native-access=ALL-UNNAMED"),
            plain.toString());
        assertEquals("ok", enabled.get(NodeCheck.NATIVE_ACCESS).status(), enabled.toString());
        assertEquals(
            "ok", fromManifest.get(NodeCheck.NATIVE_ACCESS).status(), fromManifest.toString());
    }

    private static NodeCheckReport emptyReport() {
        return new NodeCheckReport("v", Optional.empty(), Instant.EPOCH, Optional.empty());
    }

    @Test
    void jsonTellsWhereWhenAndFromWhatItRanWithTheFiguresAsNumbers(@TempDir Path temp)
        throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        StandInWallet.put(ITEM, ITEM_VALUE);
        Instant before = Instant.now().truncatedTo(ChronoUnit.SECONDS);

        Outcome outcome = check(new JvmCommand().through("prlimit", "--memlock=65536:4194304"),
            installation, "--item", ITEM, "--json");

        String json = json(outcome);
        Matcher header =
            Pattern
                .compile("\\{\"schemaVersion\":1,\"version\":\"([^\"]+)\",\"host\":\"([^\"]+)\","
                    + "\"time\":\"([^\"]+)\",\"jar\":\\{\"path\":\"([^\"]+)\",\"sha256\":null\\},"
                    + "\"passed\":true,\"complete\":true,\"checks\":\\[.*")
                .matcher(json);
        assertTrue(header.matches(), json);
        assertEquals(ConnectorVersion.version(), header.group(1));
        assertEquals(command("uname", "-n"), header.group(2));
        Instant time = Instant.parse(header.group(3));
        assertTrue(!time.isBefore(before) && !time.isAfter(Instant.now()), json);
        // Run from the class path: its class directory, which has no checksum.
        assertEquals(ConnectorClasses.classDirectory().toString(), header.group(4));

        Map<String, Row> rows = rows(outcome);
        String[] glibc = command("getconf", "GNU_LIBC_VERSION").split("[ .]");
        assertEquals(Map.of("glibcMajor", glibc[1], "glibcMinor", glibc[2]),
            rows.get(NodeCheck.C_LIBRARY).figures());
        Map<String, String> memory = rows.get(NodeCheck.LOCKED_MEMORY).figures();
        assertEquals(
            List.of("memlockSoftBytes", "memlockHardBytes", "neededBytes", "vmLckPeakBytes"),
            List.copyOf(memory.keySet()));
        assertEquals("65536", memory.get("memlockSoftBytes"));
        assertEquals("4194304", memory.get("memlockHardBytes"));
        assertEquals("65536", memory.get("neededBytes"));
        assertTrue(rows.get(NodeCheck.LOCKED_MEMORY)
                       .value()
                       .endsWith("; VmLck during this check's substitution: "
                           + Long.parseLong(memory.get("vmLckPeakBytes")) / 1024 + " KiB"),
            rows.get(NodeCheck.LOCKED_MEMORY).toString());
        assertEquals(Map.of("valueBytes", "12"), rows.get(NodeCheck.ITEM).figures());
        assertEquals(Map.of(), rows.get(NodeCheck.WALLET).figures());
    }

    /** Item names with the characters that the macro syntax gives a meaning to. */
    // clang-format off
    private static final Map<String, String> AWKWARD_ITEMS = Map.of(
        "check.macro.end\\", "1",
        "check.macro.a)b", "22",
        "check.macro.a\\)b", "333",
        "check.macro.a\\\\b", "4444",
        "check.macro.x$(hvpid)", "55555",
        "check.macro.$hvwallet(y)", "666666",
        "check.macro.\\$x", "7777777");
    // clang-format on

    @Test
    void itemMacroLooksUpExactlyTheNamedItem() throws Exception {
        NativeLibrary.ensureLoaded();
        AWKWARD_ITEMS.forEach(StandInWallet::put);
        WalletProbe probe = new WalletProbe();

        for (Map.Entry<String, String> item : AWKWARD_ITEMS.entrySet()) {
            assertEquals(item.getValue().length(), probe.itemLength(item.getKey()), item.getKey());
        }
        // Unescaped, the trailing backslash left the name unterminated: the default item.
        ConnectorException missing =
            assertThrows(ConnectorException.class, () -> probe.itemLength("nosuch\\"));
        assertEquals("Attempt to get value from Halvoren Wallet failed because: The stand-in "
                + "wallet has no item named \"nosuch\\\".",
            missing.getMessage());
    }

    /** Why an item does not resolve, and the advice that must follow from it. */
    enum ItemCause {
        MISSING(NodeCheck.ITEM,
            "\"nosuch\\\": Attempt to get value from Halvoren Wallet failed because: The stand-in "
                + "wallet has no item named \"nosuch\\\".",
            "Add the item to the wallet of the user that runs the job, or correct its name."),
        LOCK_REFUSED(NodeCheck.ITEM,
            "\"" + ITEM
                + "\": Attempt to get value from Halvoren Wallet failed because: The stand-in "
                + "wallet cannot lock memory for a value (errno = ",
            "The wallet could not keep the value in locked memory: Raise the memory-lock limit to "
                + "at least 64 KiB (ulimit -l; memlock in /etc/security/limits.conf; "
                + "LimitMEMLOCK= in the NodeManager's systemd unit for YARN containers), or give "
                + "the JVM more memory."),
        NOT_INSTALLED(NodeCheck.WALLET, "The Halvoren Wallet software is not installed",
            "Install release 16.10 of the Halvoren Wallet on this node; the library finds it "
                + "through /usr/bin/hvwallet or /var/lib/rpm/hvwallet*/inst.dir.");

        /** The row that must fail besides the item's: the cause's own. */
        final String causeRow;
        final String says;
        final String advice;

        ItemCause(String causeRow, String says, String advice) {
            this.causeRow = causeRow;
            this.says = says;
            this.advice = advice;
        }
    }

    @ParameterizedTest
    @EnumSource(ItemCause.class)
    void itemRowIsShownWithTheAdviceOfItsCause(ItemCause cause, @TempDir Path temp)
        throws Exception {
        FakeInstallation installation = FakeInstallation.createIn(temp);
        JvmCommand command = new JvmCommand();
        String item = "nosuch\\";
        switch (cause) {
            case MISSING:
                break;
            case LOCK_REFUSED:
                // The value's page cannot be locked; the library's own memory still can be had.
                item = ITEM;
                StandInWallet.put(ITEM, ITEM_VALUE);
                command.through("setpriv", "--bounding-set=-ipc_lock", "prlimit", "--memlock=0:0");
                break;
            case NOT_INSTALLED:
                installation = null;
                break;
        }

        Map<String, Row> rows = rows(check(command, installation, "--item", item, "--json"));

        Row row = rows.get(NodeCheck.ITEM);
        assertEquals("fail", row.status(), rows.toString());
        assertEquals(cause.advice, row.advice(), row.toString());
        Row causeRow = rows.get(cause.causeRow);
        assertEquals("fail", causeRow.status(), rows.toString());
        assertTrue(causeRow.value().contains(cause.says), causeRow.toString());
        if (cause == ItemCause.MISSING) {
            assertEquals("ok", rows.get(NodeCheck.WALLET).status(), rows.toString());
        }
    }

    private static String command(String... command) throws Exception {
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, process.waitFor(), output);
        return output.strip();
    }

    /** Runs the check with {@code installation} as the node's only one (none when null). */
    private static Outcome check(
        JvmCommand command, FakeInstallation installation, String... options) {
        String[] arguments = new String[options.length + 1];
        arguments[0] = "check";
        System.arraycopy(options, 0, arguments, 1, options.length);
        return command
            .inPrivateMountNamespaceAfter(installation == null ? FakeInstallation.noPackageEntry()
                                                               : installation.packageEntry())
            .run(NodeCheckMain.class, arguments);
    }

    // Each string unrolled and possessive: a value as long as a refusal's message must not
    // overflow the stack of a 32-bit JVM, as an alternation repeated per character does.
    private static final Pattern ROW =
        Pattern.compile("\\{\"name\":\"([^\"\\\\]*+(?:\\\\.[^\"\\\\]*+)*+)\","
            + "\"status\":\"([\\w ]+)\",\"value\":\"([^\"\\\\]*+(?:\\\\.[^\"\\\\]*+)*+)\","
            + "\"advice\":\"([^\"\\\\]*+(?:\\\\.[^\"\\\\]*+)*+)\",\"figures\":\\{([^{}]*)\\}\\}");
    /** A figure: a JSON number or null, nothing else. */
    private static final Pattern FIGURE = Pattern.compile("\"(\\w+)\":(-?[0-9]+|null)(?:,|$)");

    /** The JSON line of a check's output, validated against the schema the jar ships. */
    static String json(Outcome outcome) {
        return ReportSchema.assertValid(
            outcome.output()
                .lines()
                .filter(line -> line.startsWith("{\"schemaVersion\":"))
                .findFirst()
                .orElseThrow(() -> new AssertionError("no JSON: " + outcome.output())));
    }

    static Map<String, Row> rows(Outcome outcome) {
        String json = json(outcome);
        Map<String, Row> rows = new LinkedHashMap<>();
        Matcher matcher = ROW.matcher(json);
        while (matcher.find()) {
            Map<String, String> figures = new LinkedHashMap<>();
            Matcher figure = FIGURE.matcher(matcher.group(5));
            int end = 0;
            while (figure.find() && figure.start() == end) {
                figures.put(figure.group(1), figure.group(2));
                end = figure.end();
            }
            assertEquals(matcher.group(5).length(), end, "figures that are not numbers: " + json);
            rows.put(ReportSchema.unescape(matcher.group(1)),
                new Row(ReportSchema.unescape(matcher.group(2)),
                    ReportSchema.unescape(matcher.group(3)),
                    ReportSchema.unescape(matcher.group(4)), figures));
        }
        // Monitoring's codes: 0 passed and complete, 3 passed but incomplete, 1 failed.
        boolean passed = json.contains("\"passed\":true,");
        boolean complete = json.contains("\"complete\":true,");
        assertEquals(passed ? (complete ? 0 : 3) : 1, outcome.exitCode(), json);
        return rows;
    }
}
