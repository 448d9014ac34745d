package com.halvoren.connector.common.hvwallet.check.node;

import java.util.Locale;

/** What to do about a failed substitution, by the library's own message. */
final class WalletAdvice {
    /** Where a node's memory-lock limit is set, for the rows whose cause it is. */
    static final String RAISE_MEMORY_LOCK_LIMIT = "Raise the memory-lock limit to at least "
        + NodeCheck.SUBSTITUTION_LOCKED_BYTES / 1024 + " KiB (ulimit -l; memlock in "
        + "/etc/security/limits.conf; LimitMEMLOCK= in the NodeManager's systemd unit for YARN "
        + "containers)";

    /** How the library words a failure that the wallet reported for one item. */
    private static final String ITEM_FAILED =
        "Attempt to get value from Halvoren Wallet failed because: ";

    private WalletAdvice() {}

    static String forMessage(String message) {
        if (message.startsWith(ITEM_FAILED)) {
            return forItemFailure(message.substring(ITEM_FAILED.length()));
        }
        if (message.contains("libhvwallet.so") && message.contains("is not installed")) {
            return "The wallet library for this JVM's platform is missing: install release "
                + "16.10 of the Halvoren Wallet for this platform (suselinux-x8664 for a 64-bit "
                + "JVM, suselinux-i386 for a 32-bit one).";
        }
        if (message.contains("is not installed") || message.contains("\"/var/lib/rpm\"")) {
            return "Install release 16.10 of the Halvoren Wallet on this node; the library finds "
                + "it through /usr/bin/hvwallet or /var/lib/rpm/hvwallet*/inst.dir.";
        }
        if (message.contains("helper executable") || message.contains("set-user-ID")
            || message.contains("execute by") || message.contains("is not a regular file")
            || message.contains("The owner of the") || message.contains("Cannot resolve pathname")
            || message.contains("Cannot get file status")) {
            return "The process's real and effective user IDs differ, so the wallet's helper "
                + "(16.10/.genuine_HCS in the client directory) is vetted, and it was refused: "
                + "reinstall the wallet, or make the helper a regular file inside the client "
                + "directory, owned by root, mode 4755.";
        }
        if (message.contains("hvclientdir")) {
            return "The library's private directory changed after it was loaded: keep the work "
                + "directory's files while the JVM runs (no cleaner of temporary files there).";
        }
        if (message.contains("Cannot load the")) {
            return "The wallet library exists but cannot be loaded: install the build for this "
                + "JVM's processor and its dependencies.";
        }
        if (message.contains("wrong release") || message.contains("Cannot find the")) {
            return "The installed wallet library is incomplete or of another release: install "
                + "release 16.10.";
        }
        return "See the connector's table of messages (docs/messages.md).";
    }

    /**
     * The wallet's own description decides: it could not hold the value in memory (its own
     * locking, or memory the library's facade could not get), or it has no such item for this
     * user, or something else that only its text names.
     */
    private static String forItemFailure(String description) {
        String lower = description.toLowerCase(Locale.ROOT);
        if (lower.contains("lock memory") || lower.contains("out of memory")
            || lower.contains("get memory")) {
            return "The wallet could not keep the value in locked memory: "
                + RAISE_MEMORY_LOCK_LIMIT + ", or give the JVM more memory.";
        }
        if (lower.contains("no item") || lower.contains("not found")
            || lower.contains("does not exist")) {
            return "Add the item to the wallet of the user that runs the job, or correct its "
                + "name.";
        }
        return "The wallet refused the item for the reason it gives: check the item and the "
            + "wallet of the user that runs the job.";
    }
}
