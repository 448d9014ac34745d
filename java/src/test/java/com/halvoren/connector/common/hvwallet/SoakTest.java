package com.halvoren.connector.common.hvwallet;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.testing.NativeLibrary;
import com.halvoren.connector.testing.ProcessMemory;
import com.halvoren.connector.testing.ProcessResources;
import com.halvoren.connector.testing.SubstitutionWorkload;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Queue;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * 64 Java threads making 1,000 substitutions each in one JVM, as the tasks of a busy job would:
 * every result is right, and all that a call takes (a load of the wallet library, locked pages,
 * file descriptors, memory) is given back.
 *
 * <p>Runs in a JVM of its own (the "soak" execution of the build) whose heap has a fixed size and
 * is touched in full at start, so that resident memory shows what native code keeps rather than
 * the heap's growth. The measures are taken after a warm-up on the same threads, once the JIT
 * compiler, the threads' stacks, malloc's per-thread arenas and the library's locked pool have
 * settled, and again at the end.
 */
class SoakTest {
    private static final int THREADS = 64;
    /**
     * Set when the library under test is built with a sanitizer, whose allocator holds freed
     * memory back for a while and so makes resident memory no measure of leaks.
     */
    private static final String SANITIZER = System.getProperty("cofferlink.sanitizer", "");
    /**
     * Each call loads and unloads the wallet library under the process-wide lock, so the soak's
     * time grows with its calls whatever the processors. Without a sanitizer the calls only have
     * to make any per-call leak stand out above the bound below; with one, where resident memory
     * tells nothing, the sanitizer only has to see every path of a call under contention, which
     * a fifth of them shows as well.
     */
    private static final int CALLS_PER_THREAD = SANITIZER.isEmpty() ? 1_000 : 200;
    private static final int WARM_UP_CALLS_PER_THREAD = 200;
    /**
     * How much VmRSS may grow over the soak: 4 MiB, 64 bytes a call on average. Any per-call
     * leak of a wallet object, a locked page or a copy of a credential is larger than that; the
     * soak's resident memory has moved by less than 1 MiB upwards in every run so far.
     */
    private static final long RESIDENT_GROWTH_BOUND_KB = 4 * 1024;

    private static final SubstitutionWorkload WORKLOAD = new SubstitutionWorkload("soak", THREADS);

    @BeforeAll
    static void fillWallet() {
        NativeLibrary.ensureLoaded();
        WORKLOAD.fillWallet();
    }

    @Test
    void everyCallIsRightAndLeavesNothingBehind() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            Queue<String> wrongInWarmUp = WORKLOAD.run(pool, WARM_UP_CALLS_PER_THREAD);
            assertTrue(wrongInWarmUp.isEmpty(), "in the warm-up: " + wrongInWarmUp.peek());
            System.gc();
            ProcessResources before = ProcessResources.now();
            long started = System.nanoTime();

            Queue<String> wrong = WORKLOAD.run(pool, CALLS_PER_THREAD);

            long seconds = (System.nanoTime() - started) / 1_000_000_000L;
            System.gc();
            ProcessResources after = ProcessResources.now();
            System.out.printf("soak: %d calls in %d s; VmRSS %d -> %d kB, VmLck %d -> %d kB, "
                    + "%d -> %d descriptors%n",
                THREADS * CALLS_PER_THREAD, seconds, before.residentKilobytes(),
                after.residentKilobytes(), before.lockedKilobytes(), after.lockedKilobytes(),
                before.openFiles().size(), after.openFiles().size());
            List<String> faults = new ArrayList<>();
            if (!wrong.isEmpty()) {
                faults.add(wrong.size() + " wrong results, the first: " + wrong.peek());
            }
            if (ProcessMemory.isMapped("libhvwallet.so")) {
                faults.add("a load of the wallet library is left");
            }
            if (after.lockedKilobytes() != before.lockedKilobytes()) {
                faults.add("VmLck went from " + before.lockedKilobytes() + " kB to "
                    + after.lockedKilobytes() + " kB");
            }
            Map<Integer, String> opened = after.openedSince(before);
            if (!opened.isEmpty()) {
                faults.add("descriptors opened during the soak and left open: " + opened);
            }
            long growth = after.residentKilobytes() - before.residentKilobytes();
            if (SANITIZER.isEmpty() && growth > RESIDENT_GROWTH_BOUND_KB) {
                faults.add("VmRSS grew by " + growth + " kB, more than " + RESIDENT_GROWTH_BOUND_KB
                    + " kB");
            }
            assertEquals(List.of(), faults);
        } finally {
            pool.shutdownNow();
        }
    }
}
