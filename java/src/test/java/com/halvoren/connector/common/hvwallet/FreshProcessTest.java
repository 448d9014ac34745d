package com.halvoren.connector.common.hvwallet;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.testing.ConnectorClasses;
import com.halvoren.connector.testing.JvmCommand;
import com.halvoren.connector.testing.JvmCommand.Outcome;
import com.halvoren.connector.testing.TestEnvironment;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Behaviour that only shows in a new process: each case runs a scenario in a child JVM. */
class FreshProcessTest {
    @Test
    void failedInstallProbeLeavesNothingAndIsRetriedOnTheNextCall() {
        Outcome outcome =
            new JvmCommand()
                .inPrivateMountNamespaceAfter("mount -t tmpfs empty-package-database /var/lib/rpm")
                .run(FreshProcessScenarios.class, "probeIsRetried");

        assertPassed(outcome);
    }

    @Test
    void missingExceptionClassLeavesTheLookupFailurePending(@TempDir Path classes)
        throws Exception {
        ConnectorClasses.copyInto(classes);
        Files.delete(
            classes.resolve(ConnectorException.class.getName().replace('.', '/') + ".class"));
        String classPath = JvmCommand.classPathWithConnectorFrom(classes);

        Outcome outcome = new JvmCommand().withClassPath(classPath).run(
            FreshProcessScenarios.class, "exceptionClassMissing");

        assertPassed(outcome);
    }

    @Test
    void failureToUnloadTheWalletIsReportedAfterBothSidesWereWritten() {
        Outcome outcome =
            new JvmCommand()
                .withEnvironment("LD_PRELOAD", TestEnvironment.unloadFailurePreload().toString())
                .run(FreshProcessScenarios.class, "unloadFailureAfterBothSides");

        assertPassed(outcome);
    }

    private static void assertPassed(Outcome outcome) {
        assertEquals(0, outcome.exitCode(), outcome.output());
        assertTrue(outcome.output().contains(FreshProcessScenarios.PASSED), outcome.output());
        assertFalse(outcome.jniCheckComplained(), outcome.output());
    }
}
