package com.halvoren.connector.common.hvwallet.check.node;

import com.halvoren.connector.common.hvwallet.check.ShellWord;
import com.halvoren.connector.common.hvwallet.loader.OwnerText;
import java.io.IOException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import java.util.Map;
import java.util.Optional;

/**
 * Whether anyone but root can change the wallet library that the connector's JVMs on this node
 * load. Where a JVM's real and effective user IDs are equal (every task's), the native library
 * loads the wallet library from the installation whatever the modes of its directories: whoever
 * can write the library or a directory of the installation, or owns one of them, or can rename
 * an entry of a directory above it, can run code in every connector JVM on the node, whoever's
 * it is. So the library and every directory from / down to it must be root's, and writable by
 * no one else.
 *
 * <p>The one exception lies above the installation: a directory of root's with the sticky bit
 * (as /tmp) lets others add entries, but not rename or remove root's, so the way down through
 * it stays root's. Inside the installation even that is refused: there an entry that is missing
 * (the platform directory of the other processor, say) could be added by anyone.
 *
 * <p>The path is walked one name at a time, as the kernel resolves it: each link is followed
 * from where it lies, and every directory the walk passes through is judged, those that links
 * lead to as well. A link itself cannot be changed, only replaced by whoever may rename the
 * entries of its directory: in a sticky directory, that is its owner too.
 */
final class WalletInstallationTrust {
    private static final Path ROOT = Path.of("/");
    /** As many as the kernel follows in one path before it gives up (ELOOP). */
    private static final int MOST_LINKS = 40;
    private static final int TYPE_MASK = 0170000;
    private static final int DIRECTORY = 0040000;
    private static final int SYMBOLIC_LINK = 0120000;
    private static final int STICKY = 01000;
    private static final int GROUP_WRITE = 0020;
    private static final int OTHERS_WRITE = 0002;

    /** What the walk found. */
    static final class Finding {
        enum Kind {
            /** No one but root can change the library or the way to it. */
            TRUSTED,
            /** Someone else can; {@link #text} says who through what, {@link #fix} the cure. */
            UNTRUSTED,
            /** The walk met a name that does not lead on. */
            MISSING
        }

        private final Kind kind;
        private final String text;
        private final String fix;

        private Finding(Kind kind, String text, String fix) {
            this.kind = kind;
            this.text = text;
            this.fix = fix;
        }

        Kind kind() {
            return kind;
        }

        String text() {
            return text;
        }

        /** The commands that mend an UNTRUSTED finding; empty otherwise. */
        String fix() {
            return fix;
        }
    }

    /** How strictly the directories in a stretch of the walk are judged. */
    private enum Stretch {
        /** Above the installation: a directory of root's with the sticky bit will do. */
        ABOVE("the directory \"%s\" above the installation"),
        /** The client directory and everything below it on the way to the library. */
        INSIDE("the installation's \"%s\"");

        private final String naming;

        Stretch(String naming) {
            this.naming = naming;
        }
    }

    private Path at = ROOT;
    private int links;

    private WalletInstallationTrust() {}

    /** The wallet library's file below the client directory, for a platform directory. */
    static Path libraryBelowClient(String platformDirectory) {
        return Path.of("16.10", "hvwallet", platformDirectory, "libhvwallet.so");
    }

    /**
     * Judges the way from / down to the wallet library of {@code platformDirectory}
     * ("suselinux-x8664") below {@code clientDirectory}, an absolute path.
     */
    static Finding judge(Path clientDirectory, String platformDirectory) throws IOException {
        WalletInstallationTrust walk = new WalletInstallationTrust();
        Optional<Finding> finding = walk.enter(ROOT, attributesOf(ROOT), Stretch.ABOVE);
        if (finding.isEmpty()) {
            finding = walk.follow(clientDirectory, Stretch.ABOVE);
        }
        if (finding.isEmpty()) {
            // The walk ended in the client directory, judged as above the installation so far.
            finding = walk.enter(walk.at, attributesOf(walk.at), Stretch.INSIDE);
        }
        if (finding.isEmpty()) {
            finding = walk.follow(libraryBelowClient(platformDirectory), Stretch.INSIDE);
        }
        if (finding.isPresent()) {
            return finding.get();
        }
        return new Finding(Finding.Kind.TRUSTED,
            "\"" + clientDirectory.resolve(libraryBelowClient(platformDirectory))
                + "\" and every directory from / down to it are root's, and no one else can "
                + "change them",
            "");
    }

    /** Walks {@code path} from where the walk is; ends where it leads, or with a finding. */
    private Optional<Finding> follow(Path path, Stretch stretch) throws IOException {
        Deque<String> pending = new ArrayDeque<>();
        prepend(pending, path);
        while (!pending.isEmpty()) {
            String name = pending.removeFirst();
            if (name.equals(".")) {
                continue;
            }
            if (name.equals("..")) {
                at = at.getParent() == null ? at : at.getParent();
                continue;
            }
            Path entry = at.resolve(name);
            Map<String, Object> attributes;
            try {
                attributes = attributesOf(entry);
            } catch (NoSuchFileException e) {
                return Optional.of(
                    new Finding(Finding.Kind.MISSING, "\"" + entry + "\" does not exist", ""));
            }
            int mode = mode(attributes);
            if ((mode & TYPE_MASK) == SYMBOLIC_LINK) {
                Optional<Finding> replaceable = judgeLink(entry, attributes);
                if (replaceable.isPresent()) {
                    return replaceable;
                }
                prepend(pending, Files.readSymbolicLink(entry));
                continue;
            }
            if ((mode & TYPE_MASK) != DIRECTORY && !pending.isEmpty()) {
                return Optional.of(
                    new Finding(Finding.Kind.MISSING, "\"" + entry + "\" is not a directory", ""));
            }
            Optional<Finding> finding = enter(entry, attributes, stretch);
            if (finding.isPresent()) {
                return finding;
            }
        }
        return Optional.empty();
    }

    /** Puts the names of {@code path} ahead of those pending; an absolute one starts at /. */
    private void prepend(Deque<String> pending, Path path) {
        if (path.isAbsolute()) {
            at = ROOT;
        }
        List<String> names = new ArrayList<>();
        path.forEach(name -> names.add(name.toString()));
        for (int i = names.size() - 1; i >= 0; i--) {
            pending.addFirst(names.get(i));
        }
    }

    /** A link lies in a directory already judged: only its owner may count, and only there. */
    private Optional<Finding> judgeLink(Path link, Map<String, Object> attributes)
        throws IOException {
        if (++links > MOST_LINKS) {
            throw new FileSystemException(
                link.toString(), null, "more than " + MOST_LINKS + " symbolic links on the way");
        }
        long uid = uid(attributes);
        if ((mode(attributesOf(at)) & STICKY) == 0 || uid == 0) {
            return Optional.empty();
        }
        return Optional.of(new Finding(Finding.Kind.UNTRUSTED,
            "the symbolic link \"" + link + "\" is owned by " + OwnerText.owner(link, uid)
                + ", who may replace it in the sticky directory \"" + at
                + "\", so a user other than root can change the wallet library that every "
                + "connector JVM on this node loads",
            "As root: chown -h root " + ShellWord.of(link.toString()) + ". " + RULE));
    }

    /** Judges {@code entry}, whose attributes are given, and makes it where the walk is. */
    private Optional<Finding> enter(Path entry, Map<String, Object> attributes, Stretch stretch)
        throws IOException {
        at = entry;
        long uid = uid(attributes);
        int mode = mode(attributes);
        boolean stickyDirectory =
            (mode & TYPE_MASK) == DIRECTORY && (mode & STICKY) != 0 && stretch == Stretch.ABOVE;
        int writers = stickyDirectory ? 0 : mode & (GROUP_WRITE | OTHERS_WRITE);
        if (uid == 0 && writers == 0) {
            return Optional.empty();
        }
        String named = (mode & TYPE_MASK) != DIRECTORY && stretch == Stretch.INSIDE
            ? "the wallet library \"" + entry + "\""
            : String.format(stretch.naming, entry);
        List<String> wrong = new ArrayList<>();
        List<String> commands = new ArrayList<>();
        String quoted = ShellWord.of(entry.toString());
        if (uid != 0) {
            wrong.add("is owned by " + OwnerText.owner(entry, uid) + ", not by root");
            commands.add("chown root " + quoted);
        }
        if (writers != 0) {
            wrong.add("can be written by "
                + (writers == (GROUP_WRITE | OTHERS_WRITE) ? "its group and others"
                        : writers == GROUP_WRITE           ? "its group"
                                                           : "others")
                + " (mode " + OwnerText.mode(mode & 07777)
                + (stretch == Stretch.ABOVE ? ", no sticky bit)" : ")"));
            commands.add("chmod go-w " + quoted);
        }
        return Optional.of(new Finding(Finding.Kind.UNTRUSTED,
            named + " " + String.join(" and ", wrong) + ", so a user other than root can change "
                + "the wallet library that every connector JVM on this node loads",
            "As root: " + String.join(" && ", commands) + ". " + RULE));
    }

    private static final String RULE = "The wallet library and every directory from / down to "
        + "it must be owned by root and writable by root alone; above the installation a "
        + "directory of root's with the sticky bit (as /tmp) will do.";

    private static Map<String, Object> attributesOf(Path path) throws IOException {
        return Files.readAttributes(path, "unix:uid,mode", LinkOption.NOFOLLOW_LINKS);
    }

    private static long uid(Map<String, Object> attributes) {
        // The view gives the uid as a signed int: uids above 2^31 must not turn negative.
        return ((Number) attributes.get("uid")).longValue() & 0xffffffffL;
    }

    private static int mode(Map<String, Object> attributes) {
        return ((Number) attributes.get("mode")).intValue();
    }
}
