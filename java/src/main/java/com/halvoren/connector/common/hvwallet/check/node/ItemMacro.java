package com.halvoren.connector.common.hvwallet.check.node;

/**
 * The wallet macro that names one item exactly. Inside "$hvwallet(...)" the library ends the
 * name at the first ")", reads "$(" as the start of an hvpid macro, and takes a backslash before
 * ")", "$" or another backslash as an escape; so each of those three characters is written with
 * a backslash before it, and every other character stands for itself.
 */
final class ItemMacro {
    private ItemMacro() {}

    static String naming(String item) {
        StringBuilder macro = new StringBuilder(item.length() + 12).append("$hvwallet(");
        for (int i = 0; i < item.length(); i++) {
            char c = item.charAt(i);
            if (c == ')' || c == '$' || c == '\\') {
                macro.append('\\');
            }
            macro.append(c);
        }
        return macro.append(')').toString();
    }
}
