package com.halvoren.connector.common.hvwallet;

import com.halvoren.connector.common.hvwallet.loader.NativePlatform;
import com.halvoren.connector.common.hvwallet.loader.PrivateCopy;
import java.nio.file.Path;

/**
 * The native library as it was loaded: its private copy, the version its identification strings
 * give, the platform it was chosen for (or "given file" for {@link Cofferlink#load(Path)}), and
 * the private directory that holds the copy and the hand-off file.
 */
public final class LoadedLibrary {
    private final Path file;
    private final String version;
    private final String platform;
    private final Path directory;

    public LoadedLibrary(Path file, String version, String platform, Path directory) {
        this.file = file;
        this.version = version;
        this.platform = platform;
        this.directory = directory;
    }

    public Path file() {
        return file;
    }

    public String version() {
        return version;
    }

    public String platform() {
        return platform;
    }

    public Path directory() {
        return directory;
    }

    /** The file in the private directory into which the library hands over the client directory. */
    public Path handOffFile() {
        return directory.resolve(PrivateCopy.HAND_OFF_FILE);
    }

    /**
     * The one line logged when the library is loaded; names files, never a secret.
     *
     * <p>Texts that every successful load builds are appended, not joined with +: in these
     * classes + compiles to the JVM's run-time string concatenation, whose first use in a JVM,
     * and each use with a new shape of parts, generates classes at a cost of milliseconds: in a
     * fresh JVM about as much as the rest of the load.
     */
    public String describe() {
        return new StringBuilder(256)
            .append("Loaded the Cofferlink native library ")
            .append(file.getFileName())
            .append(" version ")
            .append(version)
            .append(" for ")
            .append(platform)
            .append(" (")
            .append(NativePlatform.describeRunningJvm())
            .append(") from the private directory ")
            .append(directory)
            .append(", which stays while the JVM runs")
            .toString();
    }
}
