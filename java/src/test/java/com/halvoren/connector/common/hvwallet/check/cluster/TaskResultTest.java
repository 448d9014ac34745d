package com.halvoren.connector.common.hvwallet.check.cluster;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.HashMap;
import java.util.List;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * A task's result as it travels in one line of the job's output: every field reads back as the
 * task wrote it, whatever it holds, and a line that is not a whole result (cut short, or not
 * written by a task) is refused with what is wrong with it.
 */
class TaskResultTest {
    /** Texts that a field may hold. */
    enum Field {
        PLAIN("client directory /opt/halvoren/client"),
        EMPTY(""),
        TABS("a\tb\t"),
        LINE_ENDS("a\nb\r\nc\r"),
        /** Written escapes must not read back as what they stand for. */
        BACKSLASHES("\\t \\n \\\\ \\"),
        ESCAPE_AT_THE_END("x\\"),
        NON_ASCII("/data/größe/日本/\ud83d\ude00"),
        JSON("{\"value\":\"a\\tb\\\\c\\u001b\"}");

        final String text;

        Field(String text) {
            this.text = text;
        }
    }

    @ParameterizedTest
    @EnumSource(Field.class)
    void everyFieldReadsBackAsItWasWritten(Field field) throws Exception {
        String text = field.text;
        TaskResult written = new TaskResult(text, text + "m", false, text,
            List.of(new ClusterCheckReport.Problem(text, "fail", text + "v", text + "a"),
                new ClusterCheckReport.Problem("Wallet", text, "", text)));

        String line = written.toLine();
        TaskResult read = TaskResult.fromLine(line);

        assertFalse(line.contains("\n") || line.contains("\r"), line);
        assertEquals(5 + 2 * 4 + 1, line.split("\t", -1).length, line);
        assertEquals(List.of(text, text + "m", "false", text),
            List.of(
                read.ranOn(), read.meantFor(), Boolean.toString(read.passed()), read.reportJson()));
        assertEquals(List.of(text, "fail", text + "v", text + "a", "Wallet", text, "", text),
            fieldsOf(read.problems()));
    }

    @Test
    void resultWithoutRowsReadsBack() throws Exception {
        TaskResult read =
            TaskResult.fromLine(new TaskResult("a:1", "b:2", true, "{}", List.of()).toLine());

        assertTrue(read.passed());
        assertEquals(List.of(), read.problems());
        assertEquals("b:2", read.meantFor());
    }

    /** A whole line cut anywhere, even right after a field, is never read as a result. */
    @Test
    void lineCutShortAnywhereIsRefused() {
        String line = new TaskResult("a:1", "a:1", false, "{\"x\":\"\\t\"}",
            List.of(new ClusterCheckReport.Problem("Wallet", "fail", "no\twallet", "Install it")))
                          .toLine();

        for (int length = 0; length < line.length(); length++) {
            String cut = line.substring(0, length);
            assertThrows(TaskResult.Malformed.class, () -> TaskResult.fromLine(cut), cut);
        }
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|',
        value =
            {
                "''                                 | a task's result does not end in \"end\": it"
                    + " was cut short",
                "a:1 a:1 true {} end                | a task's result has 4 fields before its"
                    + " end, fewer than the 5 that every one has",
                "a:1 a:1 yes {} 0 end               | a task's result says \"yes\" where it says"
                    + " whether the node passed",
                "a:1 a:1 true {} x end              | a task's result says \"x\" where it gives"
                    + " the number of rows that did not pass",
                "a:1 a:1 true {} -1 end             | a task's result says \"-1\" where it gives"
                    + " the number of rows that did not pass",
                "a:1 a:1 true {} 99999999999 end    | a task's result says \"99999999999\" where"
                    + " it gives the number of rows that did not pass",
                "a:1 a:1 false {} 1 Wallet fail end | a task's result names 1 rows that did not"
                    + " pass, which take 9 fields before its end, but it has 7",
                "a:1 a:1 true {} 0 x end            | a task's result names 0 rows that did not"
                    + " pass, which take 5 fields before its end, but it has 6",
                "a:1 a:1 true {\\q} 0 end           | a task's result holds \"\\q\", which is no"
                    + " escape it writes",
                "a:1 a:1 true {} 0 end\\            | a task's result ends inside an escape (a"
                    + " lone \"\\\" at its end): it was cut short",
            })
    void
    malformedLineIsRefusedSayingWhatIsWrong(String fields, String message) {
        // Blanks stand for the tabs between fields.
        String line = fields.replace(' ', '\t');

        TaskResult.Malformed refusal =
            assertThrows(TaskResult.Malformed.class, () -> TaskResult.fromLine(line));

        assertEquals(message, refusal.getMessage());
    }

    @Test
    void resultFileWithAMalformedLineNamesTheFileAndTheLine(@TempDir java.nio.file.Path temp)
        throws Exception {
        String whole = new TaskResult("a:1", "a:1", true, "{}", List.of()).toLine();
        java.nio.file.Path part = Files.writeString(temp.resolve("part-m-00000"),
            whole + "\n" + whole.substring(0, whole.length() - 2) + "\n", StandardCharsets.UTF_8);

        IOException refusal = assertThrows(IOException.class,
            ()
                -> ClusterCheck.readLines(FileSystem.getLocal(new Configuration(false)),
                    new Path(temp.toString()), new HashMap<>()));

        assertEquals("line 2 of file:" + part + " is not a task's result: a task's result does"
                + " not end in \"end\": it was cut short",
            refusal.getMessage());
    }

    private static List<String> fieldsOf(List<ClusterCheckReport.Problem> problems) {
        return problems.stream()
            .flatMap(problem
                -> List.of(problem.name(), problem.status(), problem.value(), problem.advice())
                       .stream())
            .collect(java.util.stream.Collectors.toList());
    }
}
