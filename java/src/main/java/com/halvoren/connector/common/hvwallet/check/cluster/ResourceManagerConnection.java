package com.halvoren.connector.common.hvwallet.check.cluster;

import java.io.IOException;
import java.net.ConnectException;
import java.net.InetSocketAddress;
import java.net.NoRouteToHostException;
import java.net.SocketTimeoutException;
import java.net.UnknownHostException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.CommonConfigurationKeysPublic;
import org.apache.hadoop.yarn.conf.HAUtil;
import org.apache.hadoop.yarn.conf.YarnConfiguration;

/**
 * How long the cluster check waits for the ResourceManager: YARN's own retry settings, which by
 * default let a client retry for 15 minutes in silence. Where neither the site files nor the
 * command line set them, the check waits {@link #MAX_WAIT_MILLISECONDS} and retries every
 * {@link #RETRY_INTERVAL_MILLISECONDS}; then it names the address it tried. Each of those tries
 * would retry the connection itself (ten times, and 45 times on a timeout, by the IPC client's
 * defaults): the client that asks the ResourceManager first leaves that to the tries above.
 */
final class ResourceManagerConnection {
    static final long MAX_WAIT_MILLISECONDS = 20_000;
    static final long RETRY_INTERVAL_MILLISECONDS = 2_000;

    /** The ResourceManager did not answer within the bound. */
    static final class Unreachable extends IOException {
        private static final long serialVersionUID = 1L;

        Unreachable(String message, Throwable cause) {
            super(message, cause);
        }
    }

    private ResourceManagerConnection() {}

    /** Sets the check's bound for each setting that {@code configuration} leaves at YARN's. */
    static void bound(YarnConfiguration configuration) {
        setWhereDefault(configuration, YarnConfiguration.RESOURCEMANAGER_CONNECT_MAX_WAIT_MS,
            MAX_WAIT_MILLISECONDS);
        setWhereDefault(configuration, YarnConfiguration.RESOURCEMANAGER_CONNECT_RETRY_INTERVAL_MS,
            RETRY_INTERVAL_MILLISECONDS);
    }

    /**
     * A copy of {@code configuration} for the client that reaches the ResourceManager first,
     * whose connection is not retried beneath YARN's own tries where the configuration leaves
     * the IPC client's retries at their defaults.
     */
    static YarnConfiguration forFirstContact(YarnConfiguration configuration) {
        YarnConfiguration copy = new YarnConfiguration(configuration);
        setWhereDefault(copy, CommonConfigurationKeysPublic.IPC_CLIENT_CONNECT_MAX_RETRIES_KEY, 0);
        setWhereDefault(copy,
            CommonConfigurationKeysPublic.IPC_CLIENT_CONNECT_MAX_RETRIES_ON_SOCKET_TIMEOUTS_KEY, 0);
        return copy;
    }

    private static void setWhereDefault(Configuration configuration, String key, long value) {
        String[] sources = configuration.getPropertySources(key);
        if (sources == null
            || Arrays.stream(sources).allMatch(source -> source.endsWith("-default.xml"))) {
            configuration.set(key, Long.toString(value), "the cluster check's bound");
        }
    }

    /** Where the check looks for the ResourceManager, with the setting that says so. */
    static String address(Configuration configuration) {
        if (!HAUtil.isHAEnabled(configuration)) {
            return named(configuration, YarnConfiguration.RM_ADDRESS);
        }
        List<String> addresses = new ArrayList<>();
        for (String id : HAUtil.getRMHAIds(configuration)) {
            addresses.add(named(configuration, HAUtil.addSuffix(YarnConfiguration.RM_ADDRESS, id)));
        }
        return String.join(" or ", addresses);
    }

    private static String named(Configuration configuration, String key) {
        InetSocketAddress address = configuration.getSocketAddr(
            key, YarnConfiguration.DEFAULT_RM_ADDRESS, YarnConfiguration.DEFAULT_RM_PORT);
        return address.getHostString() + ":" + address.getPort() + " (" + key + ")";
    }

    /** The wait as the configuration has it, in whole seconds for the messages. */
    static String maxWait(Configuration configuration) {
        long milliseconds =
            configuration.getLong(YarnConfiguration.RESOURCEMANAGER_CONNECT_MAX_WAIT_MS,
                YarnConfiguration.DEFAULT_RESOURCEMANAGER_CONNECT_MAX_WAIT_MS);
        return milliseconds < 0 ? "without end"
                                : "for " + TimeUnit.MILLISECONDS.toSeconds(milliseconds) + " s";
    }

    /**
     * {@code failure} of a call to the ResourceManager as the check reports it: where it could
     * not be reached, which address was tried for how long.
     */
    static IOException failed(Configuration configuration, IOException failure) {
        for (Throwable cause = failure; cause != null; cause = cause.getCause()) {
            if (cause instanceof ConnectException || cause instanceof SocketTimeoutException
                || cause instanceof NoRouteToHostException
                || cause instanceof UnknownHostException) {
                return new Unreachable("cannot reach the ResourceManager at "
                        + address(configuration) + ", tried " + maxWait(configuration) + " ("
                        + YarnConfiguration.RESOURCEMANAGER_CONNECT_MAX_WAIT_MS
                        + "): " + failure.getMessage(),
                    failure);
            }
        }
        return failure;
    }
}
