package com.halvoren.connector.common.hvwallet.check;

import java.util.regex.Pattern;

/**
 * A text written so that a POSIX shell reads it back as one word, unchanged: for the commands
 * that the check's advice gives to be pasted, whatever the jar's path holds (a blank, a quote,
 * a dollar sign).
 */
public final class ShellWord {
    /** Characters that no shell treats specially in an unquoted word. */
    private static final Pattern PLAIN = Pattern.compile("[A-Za-z0-9_./:@%+=,-]+");

    private ShellWord() {}

    public static String of(String text) {
        if (PLAIN.matcher(text).matches()) {
            return text;
        }
        return "'" + text.replace("'", "'\\''") + "'";
    }
}
