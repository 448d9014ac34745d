package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.testing.ConnectorClasses;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.file.Path;
import java.util.function.BiConsumer;

/**
 * A load with the loader's test hooks, through a {@link PrivateCopy} defined by a class loader of
 * its own, so that the library it loads stays out of this suite's class loader. The hooks are
 * JDK types, which that class loader shares with the test.
 */
final class HookedLoad {
    private HookedLoad() {}

    /**
     * Loads {@code libraryFile}, or the bundled library where it is null, with the connector's
     * classes from {@code classes}; returns the private directory, and throws what the load throws.
     *
     * @param beforeMapping run between the copy's checks and its mapping, or null
     * @param lookedAt told of each name the reclaiming pass reads, or null
     */
    static Path load(Path classes, Path libraryFile, BiConsumer<Path, Path> beforeMapping,
        BiConsumer<Path, String> lookedAt) throws Exception {
        Class<?> privateCopy = Class.forName(PrivateCopy.class.getName(), true,
            ConnectorClasses.newCofferlink(classes).getClassLoader());
        Method load = libraryFile == null
            ? privateCopy.getDeclaredMethod("loadBundled", BiConsumer.class, BiConsumer.class)
            : privateCopy.getDeclaredMethod(
                "loadFile", Path.class, BiConsumer.class, BiConsumer.class);
        load.setAccessible(true);
        Object loaded;
        try {
            loaded = libraryFile == null ? load.invoke(null, beforeMapping, lookedAt)
                                         : load.invoke(null, libraryFile, beforeMapping, lookedAt);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Exception) {
                throw(Exception) e.getCause();
            }
            throw(Error) e.getCause();
        }
        return (Path) privateCopy.getMethod("directory").invoke(loaded);
    }
}
