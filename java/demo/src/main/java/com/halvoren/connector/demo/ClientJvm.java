package com.halvoren.connector.demo;

import com.halvoren.connector.common.hvwallet.loader.DirectoryTrust;
import java.io.IOException;
import java.io.OutputStream;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.apache.hadoop.conf.Configuration;

/**
 * What the client JVMs that the driver starts as a user would (the cluster check, the -libjars
 * job, the documented commands) have in common: Hadoop's jars taken from the driver's own class
 * path, a small heap, the demo's logging, and the cluster's client configuration in a file.
 */
final class ClientJvm {
    /**
     * Where the cluster check writes its reports: the check's own setting, a path on the
     * cluster's default file system (HDFS), where the check reads and removes them.
     */
    static final String CLUSTER_CHECK_DIRECTORY = "cofferlink.cluster-check.dir";
    /**
     * Maps of this size fit only once beside the application master on a NodeManager of the
     * mini cluster: each map of a cluster check asks for its node's own host, and one the
     * scheduler gave elsewhere after all would find no room beside its neighbour's.
     */
    static final int CLUSTER_CHECK_MAP_MEMORY_MB = 768;

    private ClientJvm() {}

    /** The jar or class directory that {@code type} was loaded from, as an absolute path. */
    static Path codeSource(Class<?> type) throws URISyntaxException {
        return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI())
            .toAbsolutePath();
    }

    /** The driver's class path without the entries {@code leftOut} (absolute paths). */
    static String classPathWithout(Path... leftOut) {
        List<String> entries = new ArrayList<>();
        for (String entry : System.getProperty("java.class.path").split(":")) {
            if (!List.of(leftOut).contains(Path.of(entry).toAbsolutePath())) {
                entries.add(entry);
            }
        }
        return String.join(":", entries);
    }

    /** The options of a client JVM whose temporary files go to {@code temporary}. */
    static List<String> options(Path temporary, Path hadoopLog) {
        List<String> options = new ArrayList<>(List.of("-Xmx256m", "-XX:+UseSerialGC",
            "-XX:TieredStopAtLevel=1", "-Djava.io.tmpdir=" + temporary,
            "-Dlog4j.configuration=cofferlink-demo-log4j.properties",
            "-Dcofferlink.demo.log=" + hadoopLog));
        String trusted = trustedOwnersOption();
        if (!trusted.isEmpty()) {
            options.add(trusted.trim());
        }
        return options;
    }

    /**
     * " -Dcofferlink.workdir.trusted.uids=…" as the driver was given it, for the JVMs it starts,
     * or nothing: a demo run by a user who is root only in a user namespace of their own names
     * there the owner that root's directories show (scripts/lib/user-namespace.sh).
     */
    static String trustedOwnersOption() {
        String uids = System.getProperty(DirectoryTrust.TRUSTED_UIDS_PROPERTY, "");
        return uids.isEmpty() ? "" : " -D" + DirectoryTrust.TRUSTED_UIDS_PROPERTY + "=" + uids;
    }

    /** The command that starts {@code mainClass} in a client JVM on {@code classPath}. */
    static List<String> command(
        String classPath, Path temporary, Path hadoopLog, Class<?> mainClass) {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(options(temporary, hadoopLog));
        command.addAll(List.of("-cp", classPath, mainClass.getName()));
        return command;
    }

    /** Writes {@code configuration} to {@code file} as Hadoop's XML. */
    static Path writeConfiguration(Configuration configuration, Path file) throws IOException {
        try (OutputStream out = Files.newOutputStream(file)) {
            configuration.writeXml(out);
        }
        return file;
    }
}
