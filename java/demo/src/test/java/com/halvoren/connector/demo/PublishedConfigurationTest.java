package com.halvoren.connector.demo;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.halvoren.connector.halvoren.utils.HalvorenPlugInConfiguration;
import java.util.List;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/** The x86-64 job's configuration as the history server publishes it. */
@Order(10)
@Tag(RunRecord.TASKS)
class PublishedConfigurationTest {
    private final RecordedRun.Part published = RecordedRun.part("published-configuration");

    @Order(1)
    @Test
    @DisplayName("the history server published the x86-64 job's configuration")
    void published() {
        assertTrue(published.flag("published"), "no " + published.fact("name") + " within 30 s");
    }

    @Order(2)
    @Test
    @DisplayName("the published configuration shows the credential keys redacted")
    void credentialKeysRedacted() {
        assumeTrue(published.flag("published"), "the configuration was not published");
        boolean redacted = List.of(HalvorenPlugInConfiguration.INPUT_USER_NAME,
                                   HalvorenPlugInConfiguration.INPUT_PASSWORD,
                                   HalvorenPlugInConfiguration.OUTPUT_USER_NAME,
                                   HalvorenPlugInConfiguration.OUTPUT_PASSWORD)
                               .stream()
                               .allMatch(key -> published.fact("key." + key).contains("redacted"));
        assertTrue(redacted, "a credential key is shown");
    }
}
