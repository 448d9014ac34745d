package com.halvoren.connector.common.hvwallet.check;

import java.nio.charset.StandardCharsets;

/**
 * Values as the checks' reports print them. A value comes from wherever the check looked: an
 * item name from the command line, a path from the file system or from mountinfo, a message
 * that quotes either. Printed as it is, a line break in it starts a line of the report that the
 * check never wrote (a forged verdict), and an escape sequence rewrites the operator's
 * terminal. So every character that does not stand for itself on a line is escaped as a JSON
 * string escapes it (\n, \t, \r, \\ and \\u followed by four hex digits), and the table cuts a
 * value that would fill screens.
 */
public final class PrintableText {
    /**
     * The most characters of one value that a table shows. Paths on real nodes are far shorter
     * (a YARN container's work directory takes some 150 characters), and a value holds at most
     * two of them and a sentence; a longer value is cut, and the cut says how long it was.
     */
    public static final int MOST_SHOWN = 2048;

    private static final char[] HEX = "0123456789abcdef".toCharArray();

    private PrintableText() {}

    /**
     * {@code text} escaped, and cut after {@link #MOST_SHOWN} characters with a mark that gives
     * its whole length in UTF-8 bytes: "...(cut: 5012 bytes in all)".
     */
    public static String shown(String text) {
        StringBuilder shown = new StringBuilder(Math.min(text.length(), MOST_SHOWN) + 32);
        for (int i = 0; i < text.length();) {
            int codePoint = text.codePointAt(i);
            int next = i + Character.charCount(codePoint);
            int before = shown.length();
            appendEscaped(shown, codePoint);
            if (shown.length() > MOST_SHOWN) {
                // An escape or a character is never cut in two.
                shown.setLength(before);
                return shown.append("...(cut: ")
                    .append(text.getBytes(StandardCharsets.UTF_8).length)
                    .append(" bytes in all)")
                    .toString();
            }
            i = next;
        }
        return shown.toString();
    }

    /** {@code text} as a JSON string: in quotes, escaped as the table escapes it, and {@code "}. */
    public static String jsonString(String text) {
        StringBuilder json = new StringBuilder(text.length() + 16).append('"');
        text.codePoints().forEach(codePoint -> {
            if (codePoint == '"') {
                json.append("\\\"");
            } else {
                appendEscaped(json, codePoint);
            }
        });
        return json.append('"').toString();
    }

    /**
     * Whether the code point does not stand for itself on a line: the C0 and C1 controls and
     * DEL, the line and paragraph separators, the invisible format characters (among them those
     * that reorder a line's text, as U+202E), and a surrogate without its partner.
     */
    static boolean isControl(int codePoint) {
        switch (Character.getType(codePoint)) {
            case Character.CONTROL:
            case Character.FORMAT:
            case Character.LINE_SEPARATOR:
            case Character.PARAGRAPH_SEPARATOR:
            case Character.SURROGATE:
                return true;
            default:
                return false;
        }
    }

    private static void appendEscaped(StringBuilder out, int codePoint) {
        if (codePoint == '\\') {
            // Escaped as well, so that an escape in the output always stands for a control.
            out.append("\\\\");
        } else if (!isControl(codePoint)) {
            out.appendCodePoint(codePoint);
        } else if (codePoint == '\n') {
            out.append("\\n");
        } else if (codePoint == '\t') {
            out.append("\\t");
        } else if (codePoint == '\r') {
            out.append("\\r");
        } else {
            // Beyond U+FFFF as JSON has it: each half of the surrogate pair.
            for (char unit : Character.toChars(codePoint)) {
                out.append("\\u")
                    .append(HEX[(unit >> 12) & 0xf])
                    .append(HEX[(unit >> 8) & 0xf])
                    .append(HEX[(unit >> 4) & 0xf])
                    .append(HEX[unit & 0xf]);
            }
        }
    }
}
