package com.halvoren.connector.halvoren.utils;

import java.util.function.Consumer;

/**
 * The calls of the settings' getters and setters as tests observe them, through the settings
 * class's package-private hook: a test class of its package, for tests in every package.
 */
public final class SettingsCalls {
    /** Ends an observation begun by {@link #observeOnCurrentThread}. */
    public interface Observation extends AutoCloseable {
        @Override void close();
    }

    private SettingsCalls() {}

    /**
     * Hands {@code observer} the name of each getter and setter of {@link
     * HalvorenPlugInConfiguration} called on this thread, before the call does anything, until
     * the observation is closed; what {@code observer} throws, the call throws.
     */
    public static Observation observeOnCurrentThread(Consumer<String> observer) {
        Runnable end = HalvorenPlugInConfiguration.observeCallsOnCurrentThread(observer);
        return end::run;
    }
}
