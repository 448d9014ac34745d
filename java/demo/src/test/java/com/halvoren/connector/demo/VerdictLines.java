package com.halvoren.connector.demo;

import java.io.PrintStream;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.platform.engine.TestExecutionResult;
import org.junit.platform.launcher.TestExecutionListener;
import org.junit.platform.launcher.TestIdentifier;
import org.junit.platform.launcher.TestPlan;

/**
 * Shows the tests' verdicts as the demo has always shown its checks, each on a line of its own
 * ("ok: WHAT", "FAIL: WHAT: WHY", "skipped: WHAT: WHY"), and their counts last as "N passed, N
 * failed" (", N skipped" where any was). The launcher finds it through the service loader
 * (META-INF/services). They go to standard error: the launcher's own report (its summary, each
 * failure's stack trace) goes to standard output, which the scripts keep in a log.
 */
public final class VerdictLines implements TestExecutionListener {
    /** What JUnit adds to the message of a failed assertTrue or assertFalse. */
    private static final String BOOLEAN_SUFFIX = " ==> expected: <true> but was: <false>";
    private static final String NEGATED_SUFFIX = " ==> expected: <false> but was: <true>";

    private final PrintStream out = System.err;
    private final AtomicInteger passed = new AtomicInteger();
    private final AtomicInteger failed = new AtomicInteger();
    private final AtomicInteger skipped = new AtomicInteger();

    @Override
    public void executionSkipped(TestIdentifier test, String reason) {
        if (test.isTest()) {
            skipped.incrementAndGet();
            out.println("skipped: " + test.getDisplayName() + ": " + reason);
        }
    }

    @Override
    public void executionFinished(TestIdentifier test, TestExecutionResult result) {
        String why = result.getThrowable().map(VerdictLines::why).orElse("");
        switch (result.getStatus()) {
            case SUCCESSFUL -> {
                if (test.isTest()) {
                    passed.incrementAndGet();
                    out.println("ok: " + test.getDisplayName());
                }
            }
            case ABORTED -> {
                if (test.isTest()) {
                    skipped.incrementAndGet();
                    out.println("skipped: " + test.getDisplayName() + ": " + why);
                }
            }
            case FAILED -> {
                // A class whose set-up failed counts as one failure: its tests never ran.
                failed.incrementAndGet();
                out.println("FAIL: " + test.getDisplayName() + ": " + why);
            }
        }
    }

    @Override
    public void testPlanExecutionFinished(TestPlan plan) {
        out.println(passed + " passed, " + failed + " failed"
            + (skipped.get() == 0 ? "" : ", " + skipped + " skipped"));
        }

        /** The failure's message as the check gave it; an unforeseen exception by its name too. */
        private static String why(Throwable throwable) {
            String message = String.valueOf(throwable.getMessage());
            if (!(throwable instanceof AssertionError)) {
                return throwable.toString();
            }
            for (String suffix : new String[] {BOOLEAN_SUFFIX, NEGATED_SUFFIX}) {
                if (message.endsWith(suffix)) {
                    return message.substring(0, message.length() - suffix.length());
                }
            }
            return message;
        }
    }
