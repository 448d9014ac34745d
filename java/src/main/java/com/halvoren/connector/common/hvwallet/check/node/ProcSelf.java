package com.halvoren.connector.common.hvwallet.check.node;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** What the node check reads about its own process from /proc/self. */
public final class ProcSelf {
    private static final Path STATUS = Path.of("/proc/self/status");
    private static final Path LIMITS = Path.of("/proc/self/limits");
    private static final Path MAPS = Path.of("/proc/self/maps");
    private static final Path MOUNTINFO = Path.of("/proc/self/mountinfo");
    private static final int CAP_IPC_LOCK = 14;
    private static final Pattern MEMLOCK =
        Pattern.compile("^Max locked memory\\s+(\\S+)\\s+(\\S+)", Pattern.MULTILINE);

    /** A resource limit; an empty value is "unlimited". */
    static final class Limit {
        private final OptionalLong soft;
        private final OptionalLong hard;

        Limit(OptionalLong soft, OptionalLong hard) {
            this.soft = soft;
            this.hard = hard;
        }

        OptionalLong soft() {
            return soft;
        }

        OptionalLong hard() {
            return hard;
        }
    }

    /** The mount that holds a path: its mount point, file system type and per-mount options. */
    static final class Mount {
        private final String mountPoint;
        private final String type;
        private final List<String> options;

        Mount(String mountPoint, String type, List<String> options) {
            this.mountPoint = mountPoint;
            this.type = type;
            this.options = options;
        }

        String mountPoint() {
            return mountPoint;
        }

        String type() {
            return type;
        }

        List<String> options() {
            return options;
        }

        boolean noexec() {
            return options.contains("noexec");
        }
    }

    private ProcSelf() {}

    /** The real and the effective user ID (the first two fields of the Uid line). */
    public static long[] userIds() throws IOException {
        String[] fields = statusField("Uid").trim().split("\\s+");
        return new long[] {Long.parseLong(fields[0]), Long.parseLong(fields[1])};
    }

    /** Whether CAP_IPC_LOCK is effective: then no memory-lock limit applies. */
    static boolean canLockWithoutLimit() throws IOException {
        long effective = Long.parseUnsignedLong(statusField("CapEff").trim(), 16);
        return (effective & (1L << CAP_IPC_LOCK)) != 0;
    }

    /** The process's locked memory now (VmLck), in bytes. */
    static long lockedBytes() throws IOException {
        String[] fields = statusField("VmLck").trim().split("\\s+");
        return Long.parseLong(fields[0]) * 1024;
    }

    static Limit memoryLockLimit() throws IOException {
        Matcher matcher = MEMLOCK.matcher(Files.readString(LIMITS, StandardCharsets.US_ASCII));
        if (!matcher.find()) {
            throw new IOException("no \"Max locked memory\" line in " + LIMITS);
        }
        return new Limit(limitValue(matcher.group(1)), limitValue(matcher.group(2)));
    }

    /** The C library's file as the process mapped it (libc.so.6, or libc-2.x.so on old nodes). */
    static Optional<Path> cLibrary() throws IOException {
        for (String line : Files.readAllLines(MAPS, StandardCharsets.UTF_8)) {
            int slash = line.indexOf('/');
            if (slash < 0) {
                continue;
            }
            Path file = Path.of(line.substring(slash));
            String name = file.getFileName().toString();
            if (name.equals("libc.so.6") || name.matches("libc-[0-9.]+\\.so")) {
                return Optional.of(file);
            }
        }
        return Optional.empty();
    }

    /**
     * The mount that holds {@code path} (its real path, the longest mount point above it). Read as
     * bytes: a mount point need not be UTF-8, and one that is not is still compared, with its
     * undecodable bytes replaced, as the path is.
     */
    static Optional<Mount> mountOf(Path path) throws IOException {
        Path real = path.toRealPath();
        Mount best = null;
        for (String line :
            new String(Files.readAllBytes(MOUNTINFO), StandardCharsets.ISO_8859_1).split("\n")) {
            String[] fields = line.split(" ");
            int separator = List.of(fields).indexOf("-");
            if (fields.length < 6 || separator < 6 || separator + 1 >= fields.length) {
                continue;
            }
            String mountPoint = unescape(fields[4]);
            if (!isAtOrBelow(real.toString(), mountPoint)) {
                continue;
            }
            // Later lines are mounted over earlier ones at the same point.
            if (best == null || mountPoint.length() >= best.mountPoint().length()) {
                best = new Mount(mountPoint, unescape(fields[separator + 1]),
                    List.of(unescape(fields[5]).split(",")));
            }
        }
        return Optional.ofNullable(best);
    }

    /**
     * Compared as text, not as paths: a mount point whose bytes were replaced would make no
     * path in a JVM whose file names are ASCII.
     */
    private static boolean isAtOrBelow(String path, String mountPoint) {
        return path.startsWith(mountPoint)
            && (path.length() == mountPoint.length() || mountPoint.endsWith("/")
                || path.charAt(mountPoint.length()) == '/');
    }

    /**
     * Whether this process may make entries in the directory {@code real} by its mode bits, as
     * the kernel judges it: for the effective user and group and the supplementary groups, not
     * for the real user as access(2) does (Files.isWritable), so that a process with differing
     * IDs is judged as it will load.
     */
    static boolean effectiveUserCanWrite(Path real) throws IOException {
        long uid = statusNumbers("Uid")[1];
        if (uid == 0) {
            return true;
        }
        Map<String, Object> attributes =
            Files.readAttributes(real, "unix:uid,gid,mode", LinkOption.NOFOLLOW_LINKS);
        long owner = ((Number) attributes.get("uid")).longValue() & 0xffffffffL;
        long group = ((Number) attributes.get("gid")).longValue() & 0xffffffffL;
        int mode = ((Number) attributes.get("mode")).intValue();
        if (owner == uid) {
            return (mode & 0200) != 0;
        }
        boolean inGroup = statusNumbers("Gid")[1] == group;
        for (long supplementary : statusNumbers("Groups")) {
            inGroup |= supplementary == group;
        }
        return (mode & (inGroup ? 0020 : 0002)) != 0;
    }

    private static long[] statusNumbers(String name) throws IOException {
        String line = statusField(name).trim();
        if (line.isEmpty()) {
            return new long[0];
        }
        String[] fields = line.split("\\s+");
        long[] numbers = new long[fields.length];
        for (int i = 0; i < fields.length; i++) {
            numbers[i] = Long.parseLong(fields[i]);
        }
        return numbers;
    }

    private static String statusField(String name) throws IOException {
        for (String line : Files.readAllLines(STATUS, StandardCharsets.US_ASCII)) {
            if (line.startsWith(name + ":")) {
                return line.substring(name.length() + 1);
            }
        }
        throw new IOException("no " + name + " line in " + STATUS);
    }

    private static OptionalLong limitValue(String field) {
        return field.equals("unlimited") ? OptionalLong.empty()
                                         : OptionalLong.of(Long.parseLong(field));
    }

    /**
     * A mountinfo field as text: the kernel writes blanks, tabs, new lines and backslashes as
     * three octal digits, and every other byte as it is. {@code field} holds one character per
     * byte (ISO-8859-1); the bytes are decoded as UTF-8, what is not UTF-8 replaced.
     */
    static String unescape(String field) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(field.length());
        for (int i = 0; i < field.length(); i++) {
            char c = field.charAt(i);
            if (c == '\\' && isOctal(field, i + 1)) {
                bytes.write(Integer.parseInt(field.substring(i + 1, i + 4), 8));
                i += 3;
            } else {
                bytes.write(c);
            }
        }
        return new String(bytes.toByteArray(), StandardCharsets.UTF_8);
    }

    private static boolean isOctal(String field, int from) {
        if (from + 3 > field.length()) {
            return false;
        }
        for (int i = from; i < from + 3; i++) {
            if (field.charAt(i) < '0' || field.charAt(i) > '7') {
                return false;
            }
        }
        return true;
    }
}
