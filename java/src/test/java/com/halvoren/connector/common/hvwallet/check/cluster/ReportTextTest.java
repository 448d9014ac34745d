package com.halvoren.connector.common.hvwallet.check.cluster;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.hvwallet.check.PrintableText;
import com.halvoren.connector.common.hvwallet.check.ReportSchema;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheck;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport.Status;
import com.halvoren.connector.common.hvwallet.check.node.NodeReports;
import java.time.Instant;
import java.util.List;
import java.util.Optional;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * What the reports print of the values they are given (an item name from the command line, a
 * path from the file system, a message that quotes them, what a task wrote): each on the line
 * the report puts it on, what does not stand for itself escaped as the JSON form escapes it,
 * and cut where it would fill screens. No value may forge a line or reach the terminal raw.
 */
class ReportTextTest {
    /** Values that hold what does not stand for itself on a line, and how a table shows them. */
    enum Hostile {
        LINE_BREAK_FORGING_A_VERDICT("x\nResult: a substitution would work here.",
            "x\\nResult: a substitution would work here."),
        CARRIAGE_RETURN("x\rResult: a substitution would work here.",
            "x\\rResult: a substitution would work here."),
        ESCAPE_SEQUENCES("\u001b[2J\u001b[1;1HResult", "\\u001b[2J\\u001b[1;1HResult"),
        OTHER_C0_CONTROLS("a\u0000b\u0007c\bd\u001fe", "a\\u0000b\\u0007c\\u0008d\\u001fe"),
        DELETE("a\u007fb", "a\\u007fb"),
        /** NEL, which some terminals take for a line break, and CSI, which starts a sequence. */
        C1_CONTROLS("a\u0085b\u009b2Jc", "a\\u0085b\\u009b2Jc"),
        LINE_AND_PARAGRAPH_SEPARATORS("a\u2028b\u2029c", "a\\u2028b\\u2029c"),
        /** Right-to-left override and isolate: what follows reads in another order. */
        TEXT_REORDERING("a\u202eb\u2066c", "a\\u202eb\\u2066c"),
        TAB("a\tb", "a\\tb"),
        /** Doubled, so that "\n" in the table always stands for a line break. */
        BACKSLASH("a\\nb", "a\\\\nb"),
        LONE_SURROGATE("a\ud800b", "a\\ud800b"),
        /** Letters of any script, and a character beyond U+FFFF, stand for themselves. */
        PLAIN_NON_ASCII("/data/größe/日本/\ud83d\ude00", "/data/größe/日本/\ud83d\ude00");

        final String text;
        final String shown;

        Hostile(String text, String shown) {
            this.text = text;
            this.shown = shown;
        }
    }

    @ParameterizedTest
    @EnumSource(Hostile.class)
    void nodeTableShowsEachValueEscapedOnItsOwnLine(Hostile value) {
        NodeCheckReport report = NodeReports.of(
            "v" + value.text, Optional.of("host" + value.text), Instant.EPOCH, Optional.empty());
        NodeReports.add(
            report, NodeCheck.WORK_DIRECTORY, Status.OK, "/tmp/" + value.text + " (from x)", "");
        NodeReports.add(report, NodeCheck.ITEM, Status.FAIL, "\"" + value.text + "\": no such item",
            "Add " + value.text);

        String table = report.toTable();

        assertEquals("Cofferlink node check (connector v" + value.shown + ") on host" + value.shown
                + "\n"
                + "Work directory  ok         /tmp/" + value.shown + " (from x)\n"
                + "Item            fail       \"" + value.shown + "\": no such item\n"
                + "                           -> Add " + value.shown + "\n"
                + "Result: a substitution would NOT work here.\n",
            table);
        assertOnlyLinesOfItsOwn(table);
    }

    @ParameterizedTest
    @EnumSource(Hostile.class)
    void clusterTableShowsWhatTasksWroteEscapedOnItsOwnLine(Hostile value) {
        ClusterCheckReport report = new ClusterCheckReport();
        report.add(ClusterCheckReport.Node.reported("a:1", 64, false,
            List.of(new ClusterCheckReport.Problem(
                "Work directory", "fail", "/tmp/" + value.text, "Set " + value.text)),
            "{}"));
        report.add(ClusterCheckReport.Node.missing("b" + value.text, 32, "why " + value.text));

        String table = report.toTable();

        String node = "b" + value.shown;
        String pad = " ".repeat(Math.max(0, node.length() - 3));
        assertEquals("Cofferlink cluster check\n"
                + String.format("%-" + node.length() + "s  JVM     result\n", "node") + "a:1" + pad
                + "  64-bit  FAIL\n"
                + "    Work directory: fail: /tmp/" + value.shown + "\n"
                + "      -> Set " + value.shown + "\n" + node + "  32-bit  FAIL: why " + value.shown
                + "\n"
                + "Result: a substitution would NOT work on 2 NodeManagers: a:1, " + node + ".\n",
            table);
        assertOnlyLinesOfItsOwn(table);
    }

    @ParameterizedTest
    @EnumSource(Hostile.class)
    void jsonFormEscapesAsTheTableDoesAndReadsBackAsGiven(Hostile value) {
        String json = PrintableText.jsonString(value.text + "\"");

        assertEquals("\"" + value.shown + "\\\"\"", json);
        assertEquals(
            value.text + "\"", ReportSchema.unescape(json.substring(1, json.length() - 1)));
    }

    @Test
    void fiveThousandByteItemNameIsCutWithItsLength() {
        NodeCheckReport report =
            NodeReports.of("v", Optional.empty(), Instant.EPOCH, Optional.empty());
        String name = "n".repeat(5000);
        NodeReports.add(report, NodeCheck.ITEM, Status.FAIL, "\"" + name + "\": no such item", "");

        String table = report.toTable();

        assertEquals("Cofferlink node check (connector v)\n"
                + "Item  fail       \""
                + "n".repeat(PrintableText.MOST_SHOWN - 1) + "...(cut: 5016 bytes in all)\n"
                + "Result: a substitution would NOT work here.\n",
            table);
    }

    /**
     * Values at the bound, given as a character repeated and what follows it; the cut never
     * parts an escape or a surrogate pair, and says how many UTF-8 bytes the value had.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|',
        value =
            {
                // repeated | times | then | shown: times shown, then
                "a  | 2048 | ''    | 2048 | ''",
                "a  | 2049 | ''    | 2048 | ...(cut: 2049 bytes in all)",
                "a  | 2047 | EMOJI | 2047 | ...(cut: 2051 bytes in all)",
                "a  | 2046 | EMOJI | 2046 | EMOJI",
                "ESC | 1000 | ''   | 341  | ...(cut: 1000 bytes in all)",
                "ö  | 2048 | ''    | 2048 | ''",
            })
    void
    valueIsCutAtTheBoundAndNeverInsideAnEscape(
        String repeated, int times, String then, int timesShown, String shownThen) {
        String character = repeated.equals("ESC") ? "\u001b" : repeated;
        String shownCharacter = repeated.equals("ESC") ? "\\u001b" : repeated;
        String emoji = "\ud83d\ude00";

        String shown = PrintableText.shown(character.repeat(times) + then.replace("EMOJI", emoji));

        assertEquals(shownCharacter.repeat(timesShown) + shownThen.replace("EMOJI", emoji), shown);
    }

    /**
     * The verdict is the last line and the only one that begins as a verdict, and no character
     * but the line ends is one a terminal acts on or hides.
     */
    private static void assertOnlyLinesOfItsOwn(String table) {
        List<String> lines = table.lines().collect(Collectors.toList());
        for (int i = 0; i < lines.size() - 1; i++) {
            assertFalse(lines.get(i).startsWith("Result:"), table);
        }
        assertTrue(lines.get(lines.size() - 1).startsWith("Result:"), table);
        table.codePoints().forEach(c -> {
            int type = Character.getType(c);
            assertTrue(c == '\n'
                    || !(Character.isISOControl(c) || type == Character.FORMAT
                        || type == Character.LINE_SEPARATOR || type == Character.PARAGRAPH_SEPARATOR
                        || type == Character.SURROGATE),
                () -> String.format("U+%04X in %s", c, table));
        });
    }
}
