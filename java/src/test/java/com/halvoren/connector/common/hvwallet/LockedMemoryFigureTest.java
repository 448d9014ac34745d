package com.halvoren.connector.common.hvwallet;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.hvwallet.check.node.NodeCheck;
import com.halvoren.connector.halvoren.utils.SettingsCalls;
import com.halvoren.connector.testing.Jobs;
import com.halvoren.connector.testing.Jobs.Side;
import com.halvoren.connector.testing.NativeLibrary;
import com.halvoren.connector.testing.ProcessMemory;
import com.halvoren.connector.testing.StandInWallet;
import org.apache.hadoop.mapreduce.Job;
import org.junit.jupiter.api.Test;

/**
 * The memory a substitution locks, measured (VmLck at every call the library makes back into
 * the settings) against the figure that the node check and the deployer's guide give.
 */
class LockedMemoryFigureTest {
    @Test
    void substitutionOfFourLongCredentialsLocksNoMoreThanTheStatedFigure() throws Exception {
        NativeLibrary.ensureLoaded();
        String secret = "s".repeat(1000);
        StandInWallet.put("figure.item", secret);
        String macro = "$hvwallet(figure.item)";
        Side side = new Side("jdbc:halvoren://h", macro + macro, macro + macro);
        Job job = Jobs.newJob(side, side);
        long before = ProcessMemory.lockedKilobytes();
        long[] peak = {before};

        SettingsCalls.Observation observation = SettingsCalls.observeOnCurrentThread(
            method -> peak[0] = Math.max(peak[0], ProcessMemory.lockedKilobytes()));
        try {
            Cofferlink.substitute(job);
        } finally {
            observation.close();
        }

        assertEquals(secret + secret, Jobs.outputAfter(job).password());
        long lockedBytes = (peak[0] - before) * 1024;
        System.out.println("VmLck rose by " + lockedBytes + " bytes during the substitution");
        assertTrue(lockedBytes > 0, "nothing was locked");
        assertTrue(lockedBytes <= NodeCheck.SUBSTITUTION_LOCKED_BYTES,
            lockedBytes + " bytes locked, more than " + NodeCheck.SUBSTITUTION_LOCKED_BYTES);
    }
}
