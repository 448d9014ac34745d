package com.halvoren.connector.common.hvwallet.loader;

import java.io.IOException;
import java.nio.file.Path;
import java.util.Optional;

/**
 * Whether a work directory can hold the private directory that the library is mapped from. The
 * private directory (mode 0700) keeps everyone else out of what is in it, but not away from its
 * name: whoever owns the work directory or a directory above it, or may write one of them
 * without the sticky bit, can rename the private directory (or a directory above it) away and
 * put one of their own in its place between the library's check and its loading, and so run
 * their code in this JVM. So every directory from / down to the work directory, by its real
 * path, must be owned by root or by this JVM's user, and none may be writable by its group or
 * others unless it has the sticky bit. In a YARN container the NodeManager's user is trusted as
 * well, for the directories it owns above the task user's own (see
 * {@link NodeManagerDirectory}).
 *
 * <p>So are the owners that the system property {@value #TRUSTED_UIDS_PROPERTY} names, user IDs
 * separated by commas (none by default), which a user namespace needs: a rootless container, or
 * a demo run by a user who is root only inside a namespace of their own. There root's
 * directories, / among them, show the owner that the namespace gives every user it does not map,
 * the overflow user ID (65534 as a rule), and cannot be told from those of any other such user.
 * Naming that ID trusts all of them, so it is for a namespace on a host where no such user can
 * change the directories above the work directory.
 */
public final class DirectoryTrust {
    /** What to do about a work directory that is not trusted. */
    public static final String ADVICE = "Set the system property " + WorkDirectory.PROPERTY
        + " to a directory owned by root or by this JVM's user that neither its group nor others "
        + "can write (mode 0755 or 0700, for one), or that has the sticky bit and is owned by "
        + "root (mode 1777, as /tmp), and whose every directory above, after links are followed, "
        + "is owned by root or by this JVM's user and writable by neither its group nor others "
        + "unless it has the sticky bit.";

    private DirectoryTrust() {}

    /** The system property that names owners to trust besides root and this JVM's user. */
    public static final String TRUSTED_UIDS_PROPERTY = "cofferlink.workdir.trusted.uids";

    private static final long[] NO_UIDS = {};
    private static final long LARGEST_UID = 0xffffffffL;
    private static final int LONGEST_UID = 10;

    /**
     * Why {@code real}, a directory's real path (no links in it), is not trusted by a process of
     * the effective user ID {@code effectiveUid}, in the YARN container that this JVM's
     * environment names, if any, with the owners that {@value #TRUSTED_UIDS_PROPERTY} names;
     * empty when it is.
     *
     * @throws IllegalArgumentException with a complete message, where that property names
     *     something other than user IDs
     */
    public static Optional<String> reasonToDistrust(Path real, long effectiveUid)
        throws IOException {
        return reasonToDistrust(real, effectiveUid, System.getenv(NodeManagerDirectory.LOCAL_DIRS),
            trustedUids(System.getProperty(TRUSTED_UIDS_PROPERTY, "")));
    }

    /**
     * As {@link #reasonToDistrust(Path, long)}, with {@code localDirs} as LOCAL_DIRS's value and
     * no further owners.
     */
    static Optional<String> reasonToDistrust(Path real, long effectiveUid, String localDirs)
        throws IOException {
        return reasonToDistrust(real, effectiveUid, localDirs, NO_UIDS);
    }

    /** As {@link #reasonToDistrust(Path, long, String)}, trusting {@code trustedUids} too. */
    static Optional<String> reasonToDistrust(
        Path real, long effectiveUid, String localDirs, long[] trustedUids) throws IOException {
        Optional<NodeManagerDirectory> nodeManager = NodeManagerDirectory.above(real, localDirs);
        for (Path at = real; at != null; at = at.getParent()) {
            FileIdentity identity = FileIdentity.of(at);
            boolean nodeManagers = nodeManager.isPresent() && nodeManager.get().covers(at);
            long uid = identity.uid();
            if (uid != 0 && uid != effectiveUid && !contains(trustedUids, uid)
                && !(nodeManagers && uid == nodeManager.get().uid())) {
                return Optional.of(named(at, real) + " is owned by "
                    + OwnerText.owner(at, identity.uid())
                    + ", not by root or by this JVM's user (uid " + effectiveUid + ")"
                    + (nodeManagers
                            ? " or by the NodeManager's user (uid " + nodeManager.get().uid()
                                + ", the owner of \"" + nodeManager.get().userCache() + "\")"
                            : "")
                    + (trustedUids.length == 0
                            ? ""
                            : " or by a user that " + TRUSTED_UIDS_PROPERTY + " names"));
            }
            if (identity.othersCanRenameEntries()) {
                return Optional.of(named(at, real) + " (owned by "
                    + OwnerText.owner(at, identity.uid()) + ", mode "
                    + OwnerText.mode(identity.permissions())
                    + ") can be written by its group or others and has no sticky bit");
            }
        }
        return Optional.empty();
    }

    /**
     * The user IDs that {@code value}, the value of {@value #TRUSTED_UIDS_PROPERTY}, names.
     *
     * @throws IllegalArgumentException with a complete message, where it names something else
     */
    static long[] trustedUids(String value) {
        if (value.trim().isEmpty()) {
            return NO_UIDS;
        }
        String[] entries = value.split(",", -1);
        long[] uids = new long[entries.length];
        for (int i = 0; i < entries.length; i++) {
            String entry = entries[i].trim();
            if (entry.isEmpty() || entry.length() > LONGEST_UID
                || !WorkDirectory.allDigits(entry, 0, entry.length())
                || Long.parseLong(entry) > LARGEST_UID) {
                throw new IllegalArgumentException("The system property " + TRUSTED_UIDS_PROPERTY
                    + " is \"" + value + "\", which is not a list of user IDs (numbers from 0 to "
                    + LARGEST_UID + ") separated by commas. Name in it the owners, besides root "
                    + "and this JVM's user, whom the directories from / down to the work "
                    + "directory may belong to, or leave it unset.");
            }
            uids[i] = Long.parseLong(entry);
        }
        return uids;
    }

    private static boolean contains(long[] uids, long uid) {
        for (long candidate : uids) {
            if (candidate == uid) {
                return true;
            }
        }
        return false;
    }

    /**
     * How a reason names {@code at}. Made only for a reason: a load that is trusted must link no
     * string concatenation (see the loader's start-up lint).
     */
    private static String named(Path at, Path real) {
        return (at == real ? "" : "the directory above it ") + "\"" + at + "\"";
    }
}
