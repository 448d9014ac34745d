package com.halvoren.connector.testing;

import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.common.hvwallet.loader.NativePlatform;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.net.URISyntaxException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Collections;
import java.util.Enumeration;
import java.util.stream.Stream;

/**
 * A copy of the connector's class directory (what the jar holds, the native libraries
 * included) that a test may change, and class loaders that define the connector's classes from
 * it, each with its own Cofferlink.
 */
public final class ConnectorClasses {
    private static final String CONNECTOR_PACKAGES = "com.halvoren.connector.";
    private static final String PACKAGE_DIRECTORY = "com/halvoren/connector/common/hvwallet/";

    private final Path directory;

    private ConnectorClasses(Path directory) {
        this.directory = directory;
    }

    /** The directory this JVM loads the connector's classes from (target/classes). */
    public static Path classDirectory() {
        try {
            return Path.of(
                Cofferlink.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        } catch (URISyntaxException e) {
            throw new IllegalStateException(e);
        }
    }

    /** The native library that the connector's classes carry for {@code platform}. */
    public static Path bundledLibrary(NativePlatform platform) {
        return classDirectory().resolve(PACKAGE_DIRECTORY + platform.resourceName());
    }

    /** A copy of the class directory in {@code target}, an empty directory. */
    public static ConnectorClasses copyInto(Path target) throws IOException {
        Path from = classDirectory();
        try (Stream<Path> paths = Files.walk(from)) {
            for (Path path : (Iterable<Path>) paths::iterator) {
                Path to = target.resolve(from.relativize(path).toString());
                if (Files.isDirectory(path)) {
                    Files.createDirectories(to);
                } else {
                    Files.copy(path, to);
                }
            }
        }
        return new ConnectorClasses(target);
    }

    public Path directory() {
        return directory;
    }

    /** The copy's library for {@code platform}, to change or remove. */
    public Path library(NativePlatform platform) {
        return directory.resolve(PACKAGE_DIRECTORY + platform.resourceName());
    }

    /**
     * Calls the static method {@code name} of a new Cofferlink defined from {@code classes}, with
     * {@code arguments} (of the given types); returns its result and throws what it throws.
     */
    public static Object callCofferlink(
        Path classes, String name, Class<?>[] types, Object... arguments) throws Exception {
        return call(newCofferlink(classes), name, types, arguments);
    }

    /** A Cofferlink of its own, defined by a new class loader from {@code classes}. */
    public static Class<?> newCofferlink(Path classes) throws Exception {
        URLClassLoader loader =
            new URLClassLoader(new URL[] {classes.toUri().toURL()}, new WithoutConnectorClasses());
        return loader.loadClass(Cofferlink.class.getName());
    }

    /** Calls the static method {@code name} of {@code cofferlink}, as callCofferlink does. */
    public static Object call(
        Class<?> cofferlink, String name, Class<?>[] types, Object... arguments) throws Exception {
        try {
            return cofferlink.getMethod(name, types).invoke(null, arguments);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Exception) {
                throw(Exception) e.getCause();
            }
            throw(Error) e.getCause();
        }
    }

    /** Sees everything the test sees except the connector's own classes and resources. */
    private static final class WithoutConnectorClasses extends ClassLoader {
        private static final String CONNECTOR_DIRECTORY = "com/halvoren/connector/";

        WithoutConnectorClasses() {
            super(ConnectorClasses.class.getClassLoader());
        }

        @Override
        public URL getResource(String name) {
            return name.startsWith(CONNECTOR_DIRECTORY) ? null : super.getResource(name);
        }

        @Override
        public Enumeration<URL> getResources(String name) throws IOException {
            return name.startsWith(CONNECTOR_DIRECTORY) ? Collections.emptyEnumeration()
                                                        : super.getResources(name);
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
