package com.halvoren.connector.common.hvwallet.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * What tells the file that was checked from one put in its place: inode numbers are unique only
 * within one device, so a file on another device (a file system mounted in the place of a
 * directory, say) may carry the checked file's inode number and still be another file.
 */
class FileIdentityTest {
    private static final long DEVICE = 0x803;
    private static final long INODE = 131;
    private static final FileIdentity CHECKED =
        new FileIdentity(DEVICE, INODE, 1001, FileIdentity.DIRECTORY | 0700);

    /** How the file found now differs from the one checked. */
    enum Now {
        SAME(true, true, new FileIdentity(DEVICE, INODE, 1001, FileIdentity.DIRECTORY | 0700)),
        SAME_INODE_ON_ANOTHER_DEVICE(
            false, false, new FileIdentity(DEVICE + 1, INODE, 1001, FileIdentity.DIRECTORY | 0700)),
        ANOTHER_INODE(
            false, false, new FileIdentity(DEVICE, INODE + 1, 1001, FileIdentity.DIRECTORY | 0700)),
        ANOTHER_OWNER(
            true, false, new FileIdentity(DEVICE, INODE, 1002, FileIdentity.DIRECTORY | 0700)),
        ANOTHER_MODE(
            true, false, new FileIdentity(DEVICE, INODE, 1001, FileIdentity.DIRECTORY | 0755)),
        ANOTHER_TYPE(
            true, false, new FileIdentity(DEVICE, INODE, 1001, FileIdentity.REGULAR_FILE | 0700));

        final boolean sameFile;
        final boolean unchanged;
        final FileIdentity identity;

        Now(boolean sameFile, boolean unchanged, FileIdentity identity) {
            this.sameFile = sameFile;
            this.unchanged = unchanged;
            this.identity = identity;
        }
    }

    @ParameterizedTest
    @EnumSource(Now.class)
    void onlyTheSameDeviceAndInodeWithTheSameOwnerAndModeIsUnchanged(Now now) {
        assertEquals(now.sameFile, now.identity.isSameFileAs(CHECKED), "same file");
        assertEquals(now.unchanged, now.identity.isUnchangedFrom(CHECKED), "unchanged");
    }
}
