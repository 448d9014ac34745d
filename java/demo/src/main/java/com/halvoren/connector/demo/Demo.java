package com.halvoren.connector.demo;

import java.util.EnumMap;
import java.util.Map;

/**
 * The demo's entry point: with --local the job runs in Hadoop's local job runner
 * ({@link LocalDemo}), otherwise on a YARN mini cluster ({@link ClusterDemo}, or
 * {@link BrokenNodesCheck}). Exits 0 when the run went to its end (with --local: every macro was
 * replaced and read back; a cluster run the tests over its record judge), 1 when it failed and 2
 * for a bad argument.
 */
public final class Demo {
    private Demo() {}

    public static void main(String[] arguments) {
        int status;
        try {
            DemoOptions options = DemoOptions.parse(arguments);
            status = options.local()    ? LocalDemo.run(options, System.out)
                : options.brokenNodes() ? BrokenNodesCheck.run(options, System.out)
                                        : ClusterDemo.run(options, System.out);
        } catch (IllegalArgumentException e) {
            System.err.println("Demo: " + e.getMessage());
            status = 2;
        } catch (Exception e) {
            System.err.println("Demo: the run failed: " + e);
            e.printStackTrace();
            status = 1;
        }
        // The local job runner and the mini cluster leave threads behind; the run is over.
        System.exit(status);
    }

    /**
     * The demo job's settings as configured, in both modes: wallet macros in the credentials,
     * one of them naming its item through the URL's host, one through its LOGMECH.
     */
    static Map<ConnectorSetting, String> configuredSettings() {
        Map<ConnectorSetting, String> settings = new EnumMap<>(ConnectorSetting.class);
        settings.put(ConnectorSetting.INPUT_JDBC_URL, "jdbc:halvoren://dbhost/LOGMECH=LDAP");
        settings.put(ConnectorSetting.INPUT_USER_NAME, "$hvwallet(user_$(hvpid))");
        settings.put(ConnectorSetting.INPUT_PASSWORD, "$hvwallet");
        settings.put(ConnectorSetting.OUTPUT_JDBC_URL, "jdbc:halvoren://dwh/DATABASE=sales");
        settings.put(ConnectorSetting.OUTPUT_USER_NAME, "$hvwallet(user_$(hvpid))");
        settings.put(ConnectorSetting.OUTPUT_PASSWORD, "$hvwallet");
        return settings;
    }
}
