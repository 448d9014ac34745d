package com.halvoren.connector.common.hvwallet;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.halvoren.utils.SettingsCalls;
import com.halvoren.connector.halvoren.utils.SettingsCalls.Observation;
import com.halvoren.connector.testing.NativeLibrary;
import com.halvoren.connector.testing.ProcessMemory;
import com.halvoren.connector.testing.SubstitutionWorkload;
import java.util.ArrayList;
import java.util.List;
import java.util.Queue;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import org.apache.hadoop.mapreduce.Job;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Many Java threads substituting at once, each with its own jobs. */
class ConcurrentSubstitutionTest {
    private static final int THREADS = 32;
    private static final int CALLS_PER_THREAD = 200;
    private static final SubstitutionWorkload WORKLOAD = new SubstitutionWorkload("many", THREADS);

    @BeforeAll
    static void fillWallet() throws Exception {
        NativeLibrary.ensureLoaded();
        WORKLOAD.fillWallet();
        // The locked-memory pool and the library's process-wide state exist from here on.
        Cofferlink.substitute(WORKLOAD.succeedingJob(0));
    }

    /** Makes the balance checks below mean something: during a call both are really taken. */
    @Test
    void aCallInProgressHoldsTheWalletLibraryAndLockedMemory() throws Exception {
        long lockedBefore = ProcessMemory.lockedKilobytes();
        List<String> seen = new ArrayList<>();
        Job job = WORKLOAD.succeedingJob(1);
        Observation observation = SettingsCalls.observeOnCurrentThread(method -> {
            if (method.equals("setInputHalvorenPassword")) {
                seen.add("mapped=" + ProcessMemory.isMapped("libhvwallet.so"));
                seen.add("locked more=" + (ProcessMemory.lockedKilobytes() > lockedBefore));
            }
        });
        try {
            Cofferlink.substitute(job);
        } finally {
            observation.close();
        }

        assertEquals(List.of("mapped=true", "locked more=true"), seen);
    }

    @Test
    void everyResultIsRightAndTheWalletIsReleasedInBalance() throws Exception {
        long lockedBefore = ProcessMemory.lockedKilobytes();
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        Queue<String> wrong;
        try {
            wrong = WORKLOAD.run(pool, CALLS_PER_THREAD);
        } finally {
            pool.shutdownNow();
        }

        assertTrue(wrong.isEmpty(), wrong.size() + " wrong results, the first: " + wrong.peek());
        assertFalse(ProcessMemory.isMapped("libhvwallet.so"), "a wallet library load is left");
        assertEquals(lockedBefore, ProcessMemory.lockedKilobytes(), "VmLck in kB");
    }
}
