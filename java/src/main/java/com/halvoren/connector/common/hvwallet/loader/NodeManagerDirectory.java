package com.halvoren.connector.common.hvwallet.loader;

import java.io.IOException;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.Optional;

/**
 * The part of a YARN container's work directory that belongs to the NodeManager's user. Under
 * the LinuxContainerExecutor a task runs as a user of its own below directories of the
 * NodeManager's user: {@code <local>} and {@code <local>/usercache} are the NodeManager's (0755),
 * {@code usercache/<user>} and all below it, the container's {@code ./tmp} among them, the task
 * user's. The NodeManager's user starts the container and writes its environment, so it can run
 * code in the task's JVM anyway: trusting it for the directories from / down to
 * {@code usercache} trusts no one new. It is told from every other user by that environment,
 * which no other user can change: {@code LOCAL_DIRS} names the application's directories,
 * {@code <local>/usercache/<user>/appcache/<app>}, separated by commas. Below {@code usercache}
 * the NodeManager's user is trusted no more than anyone else.
 */
final class NodeManagerDirectory {
    /** The container's environment variable that names the application's local directories. */
    static final String LOCAL_DIRS = "LOCAL_DIRS";

    private static final String USER_CACHE = "usercache";
    private static final String APP_CACHE = "appcache";

    private final Path userCache;
    private final long uid;

    private NodeManagerDirectory(Path userCache, long uid) {
        this.userCache = userCache;
        this.uid = uid;
    }

    /**
     * The {@code usercache} directory above {@code real} (a real path) of the entry of
     * {@code localDirs} (LOCAL_DIRS's value, or null) that {@code real} lies in, if one does.
     * Each entry is compared by its real path, and only an entry of the shape
     * {@code usercache/<user>/appcache/<app>} counts.
     */
    static Optional<NodeManagerDirectory> above(Path real, String localDirs) throws IOException {
        if (localDirs == null) {
            return Optional.empty();
        }
        for (String entry : localDirs.split(",")) {
            Path application = realPathOf(entry);
            if (application == null || !real.startsWith(application)) {
                continue;
            }
            int names = application.getNameCount();
            if (names < 4 || !application.getName(names - 2).toString().equals(APP_CACHE)
                || !application.getName(names - 4).toString().equals(USER_CACHE)) {
                continue;
            }
            Path userCache = application.getParent().getParent().getParent();
            FileIdentity identity = FileIdentity.of(userCache);
            if (identity.isDirectory()) {
                return Optional.of(new NodeManagerDirectory(userCache, identity.uid()));
            }
        }
        return Optional.empty();
    }

    /** The owner of {@code usercache}: the NodeManager's user. */
    long uid() {
        return uid;
    }

    Path userCache() {
        return userCache;
    }

    /** Whether {@code directory} is {@code usercache} or a directory above it. */
    boolean covers(Path directory) {
        return userCache.startsWith(directory);
    }

    /** The real path of an absolute entry; null for one that is not, or that does not exist. */
    private static Path realPathOf(String entry) {
        try {
            Path path = Path.of(entry);
            return path.isAbsolute() ? path.toRealPath() : null;
        } catch (InvalidPathException | IOException e) {
            return null;
        }
    }
}
