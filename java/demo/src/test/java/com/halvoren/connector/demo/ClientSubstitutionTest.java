package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * The driver's own substitutions in the client: on the scratch job whose values every task must
 * read, and on one whose macro names an item the wallet lacks.
 */
@Order(1)
@Tag(RunRecord.TASKS)
class ClientSubstitutionTest {
    @Order(1)
    @Test
    @DisplayName("the client's substitution replaced every macro")
    void replacedEveryMacro() {
        RecordedRun.Part client = RecordedRun.part("client");
        assertTrue(
            client.number("replaced") == ConnectorSetting.CREDENTIALS.size(), "a macro is left");
    }

    @Order(2)
    @Test
    @DisplayName("a missing item stops the substitution with a message that names it")
    void missingItemStopsIt() {
        RecordedRun.Part missing = RecordedRun.part("missing-item");
        assertTrue(missing.flag("stopped"), "it succeeded");
        String message = missing.text("message.txt");
        assertTrue(message.contains("com.halvoren.MISSING"), message);
    }
}
