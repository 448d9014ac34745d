package com.halvoren.connector.common.hvwallet.check.node;

import java.lang.reflect.Method;

/**
 * Whether the JVM restricts native access and has not enabled it for the connector's classes.
 * From release 22 on, a JVM grants native access only to the modules it was told to enable
 * (from release 24 on that covers loading a JNI library, which then warns, or fails under
 * --illegal-native-access=deny); the connector's classes sit in the unnamed module of a task's
 * class path. The jar is built for release 11, so the question is asked by reflection.
 */
public final class NativeAccess {
    /** The first release whose JVM restricts native access. */
    static final int FIRST_RESTRICTING_RELEASE = 22;

    /** The JVM option that enables it for class path classes (Java 17 and later know it). */
    static final String ENABLE = "--enable-native-access=ALL-UNNAMED";

    private NativeAccess() {}

    /**
     * What a `hadoop jar` command line starts with so that Hadoop's JVM of release
     * {@code release} enables native access: the option in HADOOP_CLIENT_OPTS, followed by a
     * blank; nothing below release 22, whose Java 11 would refuse it.
     */
    public static String hadoopClientOptions(int release) {
        return release >= FIRST_RESTRICTING_RELEASE ? "HADOOP_CLIENT_OPTS=" + ENABLE + " " : "";
    }

    static boolean restrictedAndNotEnabled(Class<?> connectorClass) {
        if (Runtime.version().feature() < FIRST_RESTRICTING_RELEASE) {
            return false;
        }
        try {
            Method enabled = Module.class.getMethod("isNativeAccessEnabled");
            return !(Boolean) enabled.invoke(connectorClass.getModule());
        } catch (ReflectiveOperationException e) {
            return false;
        }
    }
}
