package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;

/**
 * The process ID and the effective user ID of this JVM, which Java does not expose: read from
 * /proc/self/status as bytes, without regular expressions or the JVM's process API, whose first
 * use costs a fresh JVM more than the read.
 */
final class ThisProcess {
    private static final String STATUS = "/proc/self/status";
    /** Pid and Uid come within the first few hundred bytes of the file. */
    private static final int READ_LENGTH = 4096;

    private final long pid;
    private final long effectiveUid;

    private ThisProcess(long pid, long effectiveUid) {
        this.pid = pid;
        this.effectiveUid = effectiveUid;
    }

    static ThisProcess read() throws ConnectorException {
        byte[] status = new byte[READ_LENGTH];
        int length;
        try (InputStream in = new FileInputStream(STATUS)) {
            length = in.readNBytes(status, 0, READ_LENGTH);
        } catch (IOException e) {
            return refuse(e.toString());
        }
        long pid = field(status, length, "\nPid:", 0);
        long effectiveUid = field(status, length, "\nUid:", 1);
        if (pid < 0 || effectiveUid < 0) {
            return refuse("no Pid or Uid line");
        }
        return new ThisProcess(pid, effectiveUid);
    }

    long pid() {
        return pid;
    }

    /** The user that owns what this JVM makes, and the only one besides root it trusts. */
    long effectiveUid() {
        return effectiveUid;
    }

    /** The {@code index}th number after {@code label} (which starts with a new line), or -1. */
    static long field(byte[] text, int length, String label, int index) {
        int at = find(text, length, label);
        if (at < 0) {
            return -1;
        }
        at += label.length();
        for (int number = 0;; number++) {
            while (at < length && (text[at] == ' ' || text[at] == '\t')) {
                at++;
            }
            long value = -1;
            while (at < length && text[at] >= '0' && text[at] <= '9') {
                value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
                at++;
            }
            if (value < 0 || number == index) {
                return value;
            }
        }
    }

    private static int find(byte[] text, int length, String label) {
        for (int at = 0; at + label.length() <= length; at++) {
            int i = 0;
            while (i < label.length() && text[at + i] == label.charAt(i)) {
                i++;
            }
            if (i == label.length()) {
                return at;
            }
        }
        return -1;
    }

    private static <T> T refuse(String why) throws ConnectorException {
        return Refusal.raise("Cannot tell this JVM's process and user ID from " + STATUS + " ("
            + why + "), which the Cofferlink native library needs to judge its work directory. "
            + "Run the JVM with /proc mounted.");
    }
}
