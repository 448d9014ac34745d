package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;

/** The version of these connector classes, which the native library they load must share. */
public final class ConnectorVersion {
    /** The file that holds the same version for tools that read the jar. */
    private static final String RESOURCE = "cofferlink-version.properties";

    private ConnectorVersion() {}

    /** The version the classes were built as, for example "1.5.3". */
    public static String version() throws ConnectorException {
        // A constant, where the file would be one more search of the class path for every load.
        String version = BuiltVersion.VERSION;
        if (version.isEmpty() || version.startsWith("${")) {
            return Refusal.raise("The connector's classes carry no version (" + RESOURCE
                + " is missing or unfiltered): use a jar built by Maven.");
        }
        return version;
    }
}
