package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.halvoren.connector.testing.ContainerDirectories;
import com.halvoren.connector.testing.OwnedDirectory;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Optional;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Whom a task's JVM trusts for the directories above its work directory in a YARN container:
 * the NodeManager's user for the directories from / down to the usercache directory of the
 * application that the container's LOCAL_DIRS names, and for no other directory; no one else.
 * Judged for the task's user; the test is root, which lays the directories out.
 */
class DirectoryTrustTest {
    private static final long TASK = ContainerDirectories.TASK_UID;
    private static final String NOT_TRUSTED = ", not by root or by this JVM's user (uid 1001)";

    /** A container's work directory, the LOCAL_DIRS it is judged with, and the verdict. */
    static final class Case {
        final Path work;
        final String localDirs;
        /** Why the work directory is refused; null where it is trusted. */
        final String refusal;

        Case(Path work, String localDirs, String refusal) {
            this.work = work;
            this.localDirs = localDirs;
            this.refusal = refusal;
        }
    }

    enum Node {
        CONTAINER_TMP,
        /** Compared by real path, whichever entry it is. */
        LOCAL_DIRS_THROUGH_A_LINK_AFTER_OTHER_ENTRIES,
        NO_LOCAL_DIRS,
        /** An application whose name begins the work directory's application's. */
        ANOTHER_APPLICATIONS_LOCAL_DIRS,
        /** The work directory lies below it, but it is no application's directory. */
        LOCAL_DIRS_OF_THE_USERS_FILE_CACHE,
        /** As LOCAL_DIRS names an application, but in a directory that is not usercache. */
        ENTRY_OUTSIDE_USERCACHE,
        /** The NodeManager's user is trusted only down to usercache. */
        NODE_MANAGERS_DIRECTORY_BELOW_USERCACHE,
        ANOTHER_USERS_DIRECTORY_ABOVE_THE_LOCAL_DIRECTORY,
        /** The NodeManager's user is trusted; the others who may write its directory are not. */
        USERCACHE_WRITABLE_BY_ALL;

        Case layOut(Path temp) throws Exception {
            if (this == ANOTHER_USERS_DIRECTORY_ABOVE_THE_LOCAL_DIRECTORY) {
                Path data = OwnedDirectory.create(temp.resolve("data"), 65534, "rwxr-xr-x", false);
                ContainerDirectories node = ContainerDirectories.createAt(data.resolve("local"));
                return new Case(node.tmp(), node.application().toString(),
                    "the directory above it \"" + data + "\" is owned by uid 65534 (nobody)"
                        + NOT_TRUSTED + " or by the NodeManager's user (uid 2001, the owner of \""
                        + node.userCache() + "\")");
            }
            ContainerDirectories node = ContainerDirectories.createAt(temp.resolve("local"));
            Path application = node.application();
            String byNodeManager = "the directory above it \"" + node.userCache()
                + "\" is owned by uid 2001" + NOT_TRUSTED;
            switch (this) {
                case CONTAINER_TMP:
                    return new Case(node.tmp(), application.toString(), null);
                case LOCAL_DIRS_THROUGH_A_LINK_AFTER_OTHER_ENTRIES: {
                    Path link = Files.createSymbolicLink(temp.resolve("link"), temp);
                    return new Case(node.tmp(),
                        ",relative," + temp.resolve("missing") + ","
                            + link.resolve(temp.relativize(application)),
                        null);
                }
                case NO_LOCAL_DIRS:
                    return new Case(node.tmp(), null, byNodeManager);
                case ANOTHER_APPLICATIONS_LOCAL_DIRS: {
                    Path other = OwnedDirectory.create(
                        application.resolveSibling("ap"), (int) TASK, "rwxr-x---", false);
                    return new Case(node.tmp(), other.toString(), byNodeManager);
                }
                case LOCAL_DIRS_OF_THE_USERS_FILE_CACHE: {
                    Path at = node.userCache().resolve("task");
                    for (String name : new String[] {"filecache", "10", "tmp"}) {
                        at =
                            OwnedDirectory.create(at.resolve(name), (int) TASK, "rwxr-x---", false);
                    }
                    return new Case(at, at.getParent().toString(), byNodeManager);
                }
                case ENTRY_OUTSIDE_USERCACHE: {
                    Path moved =
                        Files.move(node.userCache(), node.userCache().resolveSibling("cache"));
                    Path tmp = moved.resolve(node.userCache().relativize(node.tmp()));
                    return new Case(tmp,
                        moved.resolve(node.userCache().relativize(application)).toString(),
                        "the directory above it \"" + moved + "\" is owned by uid 2001"
                            + NOT_TRUSTED);
                }
                case NODE_MANAGERS_DIRECTORY_BELOW_USERCACHE: {
                    Path appCache = application.getParent();
                    Files.setAttribute(appCache, "unix:uid", ContainerDirectories.NODE_MANAGER_UID);
                    return new Case(node.tmp(), application.toString(),
                        "the directory above it \"" + appCache + "\" is owned by uid 2001"
                            + NOT_TRUSTED);
                }
                case USERCACHE_WRITABLE_BY_ALL:
                    Files.setAttribute(node.userCache(), "unix:mode", 0777);
                    return new Case(node.tmp(), application.toString(),
                        "the directory above it \"" + node.userCache() + "\" (owned by uid 2001, "
                            + "mode 0777) can be written by its group or others and has no "
                            + "sticky bit");
                default:
                    throw new AssertionError(this);
            }
        }
    }

    @ParameterizedTest
    @EnumSource(Node.class)
    void nodeManagersUserIsTrustedOnlyAboveTheTasksOwnDirectories(Node node, @TempDir Path temp)
        throws Exception {
        Case layout = node.layOut(temp.toRealPath());

        Optional<String> distrust =
            DirectoryTrust.reasonToDistrust(layout.work, TASK, layout.localDirs);

        assertEquals(Optional.ofNullable(layout.refusal), distrust);
    }

    /**
     * In a user namespace root's directories show the overflow user ID: a directory of 65534
     * above the work directory is trusted where the property names it, and only that owner.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|',
        value = {"|refused", "65534|trusted", " 7, 65534 |trusted", "65535|refused"})
    void
    ownersThePropertyNamesAreTrustedAboveTheWorkDirectory(
        String property, String verdict, @TempDir Path temp) throws Exception {
        Path nobodys =
            OwnedDirectory.create(temp.toRealPath().resolve("above"), 65534, "rwxr-xr-x", false);
        Path work = OwnedDirectory.create(nobodys.resolve("work"), (int) TASK, "rwx------", false);

        Optional<String> distrust = DirectoryTrust.reasonToDistrust(
            work, TASK, null, DirectoryTrust.trustedUids(property == null ? "" : property));

        String owner = "the directory above it \"" + nobodys + "\" is owned by uid 65534 (nobody)"
            + NOT_TRUSTED;
        assertEquals(verdict.equals("trusted")
                ? Optional.empty()
                : Optional.of(owner
                    + (property == null ? ""
                                        : " or by a user that "
                                + DirectoryTrust.TRUSTED_UIDS_PROPERTY + " names")),
            distrust);
    }

    @ParameterizedTest
    @ValueSource(strings = {"nobody", "65534,", ",", "-1", "4294967296", "12345678901", "1 2", "٣"})
    void aPropertyThatNamesNoUserIdsIsRefusedWithItsValue(String value) {
        IllegalArgumentException refusal =
            assertThrows(IllegalArgumentException.class, () -> DirectoryTrust.trustedUids(value));

        assertEquals("The system property cofferlink.workdir.trusted.uids is \"" + value
                + "\", which is not a list of user IDs (numbers from 0 to 4294967295) separated "
                + "by commas. Name in it the owners, besides root and this JVM's user, whom the "
                + "directories from / down to the work directory may belong to, or leave it "
                + "unset.",
            refusal.getMessage());
    }

    @Test
    void anUnsetOrBlankPropertyNamesNoOne() {
        assertArrayEquals(new long[0], DirectoryTrust.trustedUids(""));
        assertArrayEquals(new long[0], DirectoryTrust.trustedUids("  "));
        assertArrayEquals(new long[] {0, 4294967295L}, DirectoryTrust.trustedUids("0,4294967295"));
    }
}
