package com.halvoren.connector.common.hvwallet.loader;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;

/** How the loader's and the node check's messages name a file's owner and mode. */
public final class OwnerText {
    private OwnerText() {}

    /** "uid 65534 (nobody)" for the owner {@code uid} of {@code path}, or "uid 65534" alone. */
    public static String owner(Path path, long uid) {
        String number = Long.toString(uid);
        try {
            String name = Files.getOwner(path, LinkOption.NOFOLLOW_LINKS).getName();
            return name.equals(number) ? "uid " + number : "uid " + number + " (" + name + ")";
        } catch (IOException | RuntimeException e) {
            return "uid " + number;
        }
    }

    /** The permission bits {@code permissions} as four octal digits, as "0775". */
    public static String mode(int permissions) {
        String digits = Integer.toOctalString(permissions);
        return "0000".substring(Math.min(4, digits.length())) + digits;
    }
}
