package com.halvoren.connector.testing;

import com.halvoren.connector.common.hvwallet.Cofferlink;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Path;
import java.util.function.Consumer;
import org.apache.hadoop.mapreduce.JobContext;

/**
 * One connector's own copy of the connector classes, defined by a class loader of its own from
 * the connector's class directory, as a second connector in the same job would bring it; Hadoop's
 * classes are shared with the test. Its Cofferlink loads its own copy of the library.
 */
public final class ConnectorCopy implements AutoCloseable {
    private static final String CONNECTOR_PACKAGES = "com.halvoren.connector.";

    /** Ends an observation begun by {@link #observeCallsOnCurrentThread}. */
    public interface Observation extends AutoCloseable {
        @Override void close();
    }

    private final URLClassLoader loader;
    private final Class<?> cofferlink;
    private final Path privateDirectory;

    private ConnectorCopy(URLClassLoader loader, Class<?> cofferlink, Path privateDirectory) {
        this.loader = loader;
        this.cofferlink = cofferlink;
        this.privateDirectory = privateDirectory;
    }

    /** Defines a new copy of the connector classes and loads the library under test with it. */
    public static ConnectorCopy load() throws Exception {
        URLClassLoader loader = new URLClassLoader(
            new URL[] {connectorClassDirectory()}, new WithoutConnectorClasses());
        try {
            Class<?> cofferlink = loader.loadClass(Cofferlink.class.getName());
            Path directory =
                (Path) invoke(cofferlink.getMethod("load", Path.class), TestEnvironment.library());
            return new ConnectorCopy(loader, cofferlink, directory);
        } catch (Exception | Error e) {
            loader.close();
            throw e;
        }
    }

    /** This copy's Cofferlink class. */
    public Class<?> cofferlinkClass() {
        return cofferlink;
    }

    /** The private temporary directory that this copy loaded the library from. */
    public Path privateDirectory() {
        return privateDirectory;
    }

    /** This copy's Cofferlink.substitute; throws what it throws. */
    public void substitute(JobContext job) throws Exception {
        invoke(cofferlink.getMethod("substitute", JobContext.class), job);
    }

    /**
     * Hands {@code observer} the name of each getter and setter of this copy's settings class
     * called on this thread, until the returned observation is closed.
     */
    public Observation observeCallsOnCurrentThread(Consumer<String> observer) throws Exception {
        // The copy's own settings class, through its package-private hook, whose types are the
        // JDK's and so shared with this class loader.
        Method observe =
            loader.loadClass("com.halvoren.connector.halvoren.utils.HalvorenPlugInConfiguration")
                .getDeclaredMethod("observeCallsOnCurrentThread", Consumer.class);
        observe.setAccessible(true);
        Runnable end = (Runnable) invoke(observe, observer);
        return end::run;
    }

    @Override
    public void close() throws IOException {
        loader.close();
    }

    private static URL connectorClassDirectory() {
        return Cofferlink.class.getProtectionDomain().getCodeSource().getLocation();
    }

    private static Object invoke(Method staticMethod, Object... arguments) throws Exception {
        return call(null, staticMethod, arguments);
    }

    private static Object call(Object target, Method method, Object... arguments) throws Exception {
        try {
            return method.invoke(target, arguments);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Exception) {
                throw(Exception) e.getCause();
            }
            if (e.getCause() instanceof Error) {
                throw(Error) e.getCause();
            }
            throw e;
        }
    }

    /**
     * Sees everything the test sees except the connector's own classes, so that a loader below
     * it defines its own copy of each.
     */
    private static final class WithoutConnectorClasses extends ClassLoader {
        WithoutConnectorClasses() {
            super(ConnectorCopy.class.getClassLoader());
        }

        @Override
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (name.startsWith(CONNECTOR_PACKAGES)) {
                throw new ClassNotFoundException(name);
            }
            return super.loadClass(name, resolve);
        }
    }
}
