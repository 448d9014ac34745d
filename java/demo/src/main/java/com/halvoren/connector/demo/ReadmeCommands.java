package com.halvoren.connector.demo;

import com.halvoren.connector.common.hvwallet.check.NodeCheckMain;
import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.mapreduce.MRJobConfig;

/**
 * Runs command blocks taken from the README and docs/ as a user on a node of this cluster would
 * type them: with bash, in a directory that holds the connector jar under its own name, with a
 * `hadoop` command on PATH (the check's stand-in: the mini cluster has no installation) whose
 * configuration directory holds the cluster's client configuration, and with the wallet's
 * environment the NodeManagers give their containers.
 */
final class ReadmeCommands {
    /** What a block did: its exit status (-1: killed after the timeout) and its output. */
    record Outcome(int status, String output) {}

    private final Path blocks;
    private final Path directory;
    private final Map<String, String> environment;

    private ReadmeCommands(Path blocks, Path directory, Map<String, String> environment) {
        this.blocks = blocks;
        this.directory = directory;
        this.environment = environment;
    }

    /**
     * {@code blocks} holds bin/hadoop and one file per block; {@code nodeEnvironment} is the
     * variable the NodeManagers set for their containers (NAME=VALUE).
     */
    static ReadmeCommands prepare(Path blocks, Configuration clusterConfiguration, Path work,
        String nodeEnvironment) throws IOException, URISyntaxException {
        Path directory = Files.createDirectories(work.resolve("readme"));
        Path configuration = Files.createDirectories(directory.resolve("hadoop-conf"));
        Configuration client = new Configuration(clusterConfiguration);
        client.set(ClientJvm.CLUSTER_CHECK_DIRECTORY, directory.resolve("reports").toString());
        client.setInt(MRJobConfig.MAP_MEMORY_MB, ClientJvm.CLUSTER_CHECK_MAP_MEMORY_MB);
        // Every site file, as in a real configuration directory: each is read after its
        // defaults, which would otherwise win over what only core-site.xml said.
        for (String site : List.of("core", "hdfs", "mapred", "yarn")) {
            ClientJvm.writeConfiguration(client, configuration.resolve(site + "-site.xml"));
        }
        Path connector = ClientJvm.codeSource(NodeCheckMain.class);
        Path driver = ClientJvm.codeSource(ReadmeCommands.class);
        if (!connector.getFileName().toString().endsWith(".jar")) {
            throw new IllegalStateException("the connector is not a jar: " + connector);
        }
        Files.createSymbolicLink(directory.resolve(connector.getFileName()), connector);
        Path temporary = Files.createDirectories(directory.resolve("tmp"));
        String javaHome = System.getProperty("java.home");
        int equals = nodeEnvironment.indexOf('=');
        return new ReadmeCommands(blocks, directory,
            Map.of("PATH", blocks.resolve("bin") + ":" + javaHome + "/bin:" + System.getenv("PATH"),
                "JAVA_HOME", javaHome, "HADOOP_CONF_DIR", configuration.toString(),
                "COFFERLINK_HADOOP_CLASSPATH", ClientJvm.classPathWithout(connector, driver),
                "HADOOP_CLIENT_OPTS",
                String.join(" ", ClientJvm.options(temporary, directory.resolve("hadoop.log"))),
                nodeEnvironment.substring(0, equals), nodeEnvironment.substring(equals + 1)));
    }

    /** Runs the block in the file {@code name} and waits at most {@code timeoutSeconds}. */
    Outcome run(String name, long timeoutSeconds) throws IOException, InterruptedException {
        String block = Files.readString(blocks.resolve(name), StandardCharsets.UTF_8);
        Path output = Files.createTempFile(directory, name, ".out");
        ProcessBuilder builder = new ProcessBuilder("bash", "-euo", "pipefail", "-c", block)
                                     .directory(directory.toFile())
                                     .redirectErrorStream(true)
                                     .redirectOutput(output.toFile());
        builder.environment().putAll(environment);
        int status = BoundedWait.exitStatus(builder.start(), timeoutSeconds);
        return new Outcome(status, Files.readString(output, StandardCharsets.UTF_8));
    }
}
