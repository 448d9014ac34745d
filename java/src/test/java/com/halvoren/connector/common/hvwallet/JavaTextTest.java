package com.halvoren.connector.common.hvwallet;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.testing.Jobs;
import com.halvoren.connector.testing.Jobs.Side;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Outcome;
import com.halvoren.connector.testing.NativeLibrary;
import org.apache.hadoop.mapreduce.Job;
import org.junit.jupiter.api.Test;

/**
 * Text that crosses the JNI boundary: the JVM speaks modified UTF-8, in which a character above
 * U+FFFF is a pair of surrogates, and the library, the file system and the wallet speak
 * standard UTF-8.
 */
class JavaTextTest {
    /** An item name with U+1F600 between two letters. */
    static final String ITEM_WITH_EMOJI = "k\uD83D\uDE00z";

    @Test
    void messageWithACharacterAboveTheBasicPlaneReachesJavaWhole() {
        NativeLibrary.ensureLoaded();
        String macro = "$hvwallet(" + ITEM_WITH_EMOJI + ")";
        Job job =
            Jobs.newJob(new Side("jdbc:halvoren://h", null, macro), new Side(null, null, null));

        ConnectorException failure =
            assertThrows(ConnectorException.class, () -> Cofferlink.substitute(job));

        assertEquals("Attempt to get value from Halvoren Wallet failed because: The stand-in "
                + "wallet has no item named \"" + ITEM_WITH_EMOJI + "\".",
            failure.getMessage());
        assertEquals(macro, Jobs.inputAfter(job).password());
    }

    /**
     * The private directory is read only by the first successful call of a process, so these
     * run in a new one. Its locale is UTF-8, so that Java gives file names their UTF-8 bytes.
     */
    @Test
    void privateDirectoryIsRefusedWhenUnusableAndUsedByItsRealNameOtherwise() {
        Outcome outcome = new JvmCommand()
                              .withEnvironment("LC_ALL", "C.UTF-8")
                              .run(JavaTextScenarios.class, "privateDirectory");

        assertEquals(0, outcome.exitCode(), outcome.output());
        assertTrue(outcome.output().contains(JavaTextScenarios.PASSED), outcome.output());
        assertFalse(outcome.jniCheckComplained(), outcome.output());
    }
}
