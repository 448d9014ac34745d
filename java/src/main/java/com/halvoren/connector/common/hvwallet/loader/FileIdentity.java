package com.halvoren.connector.common.hvwallet.loader;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.Map;

/**
 * What lstat says about one file: the device and inode that tell it from any other file, its
 * owner and its mode with the file type bits. Read without following a link, so that a link put
 * in a file's place is seen as the link.
 */
final class FileIdentity {
    static final int TYPE_MASK = 0170000;
    static final int DIRECTORY = 0040000;
    static final int REGULAR_FILE = 0100000;
    static final int PERMISSION_MASK = 07777;
    static final int STICKY = 01000;
    static final int WRITABLE_BY_GROUP_OR_OTHERS = 0022;

    private static final String ATTRIBUTES = "unix:dev,ino,uid,mode";

    private final long device;
    private final long inode;
    private final long uid;
    private final int mode;

    FileIdentity(long device, long inode, long uid, int mode) {
        this.device = device;
        this.inode = inode;
        this.uid = uid;
        this.mode = mode;
    }

    static FileIdentity of(Path path) throws IOException {
        Map<String, Object> attributes =
            Files.readAttributes(path, ATTRIBUTES, LinkOption.NOFOLLOW_LINKS);
        return new FileIdentity(((Number) attributes.get("dev")).longValue(),
            ((Number) attributes.get("ino")).longValue(),
            // The view gives the uid as a signed int: uids above 2^31 must not turn negative.
            ((Number) attributes.get("uid")).longValue() & 0xffffffffL,
            ((Number) attributes.get("mode")).intValue());
    }

    long uid() {
        return uid;
    }

    int permissions() {
        return mode & PERMISSION_MASK;
    }

    boolean isDirectory() {
        return (mode & TYPE_MASK) == DIRECTORY;
    }

    boolean isRegularFile() {
        return (mode & TYPE_MASK) == REGULAR_FILE;
    }

    /** Whether its group or others may add, remove and rename its entries as they please. */
    boolean othersCanRenameEntries() {
        return (mode & WRITABLE_BY_GROUP_OR_OTHERS) != 0 && (mode & STICKY) == 0;
    }

    boolean isSameFileAs(FileIdentity other) {
        return device == other.device && inode == other.inode;
    }

    /** Whether it is the same file, with the same owner, type and permissions. */
    boolean isUnchangedFrom(FileIdentity other) {
        return isSameFileAs(other) && uid == other.uid && mode == other.mode;
    }
}
