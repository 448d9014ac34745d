package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * The documented node check (`java -jar …`) on a node of the cluster: with the stand-in `hadoop`
 * on PATH it finds Hadoop's classes through `hadoop classpath`, so every row runs, the wallet's
 * too.
 */
@Order(5)
@Tag(RunRecord.README)
class ReadmeNodeCheckTest {
    @Test
    @DisplayName("the documented node check passes on this node with every row run")
    void passesWithEveryRowRun() {
        RecordedRun.Part check = RecordedRun.part("readme-node-check");
        long status = check.number("status");
        String output = check.text("output.txt");
        assertTrue(status == 0 && !output.contains("not tried")
                && output.contains("Result: a substitution would work here."),
            () -> "it exited with " + status + ":\n" + RecordedRun.tail(output));
    }
}
