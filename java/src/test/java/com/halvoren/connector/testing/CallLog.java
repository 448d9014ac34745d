package com.halvoren.connector.testing;

import com.halvoren.connector.halvoren.utils.SettingsCalls;
import com.halvoren.connector.halvoren.utils.SettingsCalls.Observation;
import java.util.ArrayList;
import java.util.List;

/**
 * Records, on the calling thread, which getters and setters of the connector's settings are
 * called and in what order; can make one of them throw.
 */
public final class CallLog implements AutoCloseable {
    /** Every getter and setter call of one substitution with all settings present, in order. */
    public static final List<String> FULL_ORDER = List.of("getInputJdbcUrl",
        "getInputHalvorenUserName", "setInputHalvorenUserName", "getInputHalvorenPassword",
        "setInputHalvorenPassword", "getOutputJdbcUrl", "getOutputHalvorenUserName",
        "setOutputHalvorenUserName", "getOutputHalvorenPassword", "setOutputHalvorenPassword");

    private final List<String> calls = new ArrayList<>();
    private final Observation observation;

    private CallLog(String failingMethod, RuntimeException failure) {
        observation = SettingsCalls.observeOnCurrentThread(method -> {
            calls.add(method);
            if (method.equals(failingMethod)) {
                throw failure;
            }
        });
    }

    public static CallLog start() {
        return new CallLog(null, null);
    }

    /** Records like {@link #start}, and throws {@code failure} when {@code method} is called. */
    public static CallLog failingAt(String method, RuntimeException failure) {
        return new CallLog(method, failure);
    }

    public List<String> calls() {
        return List.copyOf(calls);
    }

    @Override
    public void close() {
        observation.close();
    }
}
