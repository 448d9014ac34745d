package com.halvoren.connector.halvoren.utils;

import com.halvoren.connector.common.exception.ConnectorException;
import java.util.Base64;
import java.util.function.Consumer;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.mapreduce.JobContext;

/**
 * The connector's settings for the input and the output side of a job, kept in the job's
 * Hadoop {@link Configuration}.
 *
 * <p>User names and passwords are byte strings (UTF-8 text, possibly holding wallet macros). They
 * are stored Base64-encoded and read back with {@link Configuration#getRaw}, so that neither
 * Configuration's {@code ${...}} variable expansion nor its handling of white space can change a
 * single byte of a secret, and any byte sequence survives a round trip. The password keys end in
 * "password", which Hadoop's configuration redactor hides wherever it prints a configuration.
 * JDBC URLs are stored as they are and also read raw.
 *
 * <p>The native substitution calls the getters and setters of the credential settings by name;
 * their names and signatures must not change. A getter whose setting is not Base64 (a macro set
 * as plain text, say) throws {@link ConnectorException} naming the setting; the exception is not
 * declared, so that the getters keep the signatures their callers compile against, and it reaches
 * the caller of the substitution, which declares it, unchanged.
 */
public final class HalvorenPlugInConfiguration {
    public static final String INPUT_JDBC_URL = "halvoren.plugin.input.jdbc.url";
    public static final String INPUT_USER_NAME = "halvoren.plugin.input.username";
    public static final String INPUT_PASSWORD = "halvoren.plugin.input.password";
    public static final String OUTPUT_JDBC_URL = "halvoren.plugin.output.jdbc.url";
    public static final String OUTPUT_USER_NAME = "halvoren.plugin.output.username";
    public static final String OUTPUT_PASSWORD = "halvoren.plugin.output.password";

    /** Told of the calls on its thread, where a test asks (see observeCallsOnCurrentThread). */
    private static final ThreadLocal<Consumer<String>> observer = new ThreadLocal<>();

    private HalvorenPlugInConfiguration() {}

    /**
     * Tells {@code callObserver} the name of each getter and setter of this class called on this
     * thread, before the call does anything, until the returned action runs. For the connector's
     * tests, which trace the calls that native code makes or make one of them throw; package
     * private, so that no caller of the connector sees it. Its types are the JDK's, so that a test
     * reaches it in a copy of these classes that a class loader of its own defines.
     */
    static Runnable observeCallsOnCurrentThread(Consumer<String> callObserver) {
        observer.set(callObserver);
        return observer::remove;
    }

    /** The input side's JDBC URL; the empty string when none is set. */
    public static String getInputJdbcUrl(Configuration configuration) {
        return getUrl(configuration, "getInputJdbcUrl", INPUT_JDBC_URL);
    }

    public static void setInputJdbcUrl(Configuration configuration, String url) {
        setUrl(configuration, "setInputJdbcUrl", INPUT_JDBC_URL, url);
    }

    /** The output side's JDBC URL; the empty string when none is set. */
    public static String getOutputJdbcUrl(Configuration configuration) {
        return getUrl(configuration, "getOutputJdbcUrl", OUTPUT_JDBC_URL);
    }

    public static void setOutputJdbcUrl(Configuration configuration, String url) {
        setUrl(configuration, "setOutputJdbcUrl", OUTPUT_JDBC_URL, url);
    }

    /** The input side's user name, or null when none is set. */
    public static byte[] getInputHalvorenUserName(JobContext job) {
        return getBytes(job, "getInputHalvorenUserName", INPUT_USER_NAME);
    }

    /** Stores the input side's user name; null removes it. */
    public static void setInputHalvorenUserName(JobContext job, byte[] userName) {
        setBytes(job, "setInputHalvorenUserName", INPUT_USER_NAME, userName);
    }

    /** The input side's password, or null when none is set. */
    public static byte[] getInputHalvorenPassword(JobContext job) {
        return getBytes(job, "getInputHalvorenPassword", INPUT_PASSWORD);
    }

    /** Stores the input side's password; null removes it. */
    public static void setInputHalvorenPassword(JobContext job, byte[] password) {
        setBytes(job, "setInputHalvorenPassword", INPUT_PASSWORD, password);
    }

    /** The output side's user name, or null when none is set. */
    public static byte[] getOutputHalvorenUserName(JobContext job) {
        return getBytes(job, "getOutputHalvorenUserName", OUTPUT_USER_NAME);
    }

    /** Stores the output side's user name; null removes it. */
    public static void setOutputHalvorenUserName(JobContext job, byte[] userName) {
        setBytes(job, "setOutputHalvorenUserName", OUTPUT_USER_NAME, userName);
    }

    /** The output side's password, or null when none is set. */
    public static byte[] getOutputHalvorenPassword(JobContext job) {
        return getBytes(job, "getOutputHalvorenPassword", OUTPUT_PASSWORD);
    }

    /** Stores the output side's password; null removes it. */
    public static void setOutputHalvorenPassword(JobContext job, byte[] password) {
        setBytes(job, "setOutputHalvorenPassword", OUTPUT_PASSWORD, password);
    }

    private static String getUrl(Configuration configuration, String methodName, String key) {
        notifyObserver(methodName);
        String url = configuration.getRaw(key);
        return url == null ? "" : url;
    }

    private static void setUrl(
        Configuration configuration, String methodName, String key, String url) {
        notifyObserver(methodName);
        if (url == null) {
            configuration.unset(key);
        } else {
            configuration.set(key, url);
        }
    }

    private static byte[] getBytes(JobContext job, String methodName, String key) {
        notifyObserver(methodName);
        String encoded = job.getConfiguration().getRaw(key);
        if (encoded == null) {
            return null;
        }
        try {
            return Base64.getDecoder().decode(encoded);
        } catch (IllegalArgumentException e) {
            // Neither the value nor the decoder's text (which quotes a character of it) is shown:
            // the setting may hold a password in the clear.
            throw undeclared(NotBase64.failure(key, methodName));
        }
    }

    /**
     * Builds the failure of a setting that is not Base64. A class of its own, so that only a
     * failure loads ConnectorException: this class's verification does not, and it loads in a
     * process that lacks the exception class (which the native side reports on its own).
     */
    private static final class NotBase64 {
        /** The failure of the getter {@code getterName}, which reads {@code key}. */
        static Exception failure(String key, String getterName) {
            return new ConnectorException(
                new StringBuilder("The setting ")
                    .append(key)
                    .append(" is not valid Base64. It must hold the Base64 form of the UTF-8 text"
                        + " of the ")
                    .append(key.endsWith("password") ? "password" : "user name")
                    .append(", wallet macros and all, on one line: set it with"
                        + " HalvorenPlugInConfiguration.")
                    .append("set")
                    .append(getterName, "get".length(), getterName.length())
                    .append(", or write it with base64 -w0 (printf '%s' '$hvwallet(ITEM)' |"
                        + " base64 -w0).")
                    .toString());
        }
    }

    /** Throws {@code exception}, checked as it is, from a method that does not declare it. */
    @SuppressWarnings("unchecked")
    private static <T extends Throwable> RuntimeException undeclared(Throwable exception) throws T {
        throw(T) exception;
    }

    private static void setBytes(JobContext job, String methodName, String key, byte[] value) {
        notifyObserver(methodName);
        Configuration configuration = job.getConfiguration();
        if (value == null) {
            configuration.unset(key);
        } else {
            configuration.set(key, Base64.getEncoder().encodeToString(value));
        }
    }

    private static void notifyObserver(String methodName) {
        Consumer<String> callObserver = observer.get();
        if (callObserver != null) {
            callObserver.accept(methodName);
        }
    }
}
