package com.halvoren.connector.demo;

import com.halvoren.connector.common.hvwallet.Cofferlink;
import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Base64;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import java.util.stream.Stream;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.mapreduce.MRJobConfig;
import org.apache.hadoop.mapreduce.lib.input.NLineInputFormat;
import org.apache.hadoop.security.Credentials;

/**
 * Submits {@link LibjarsJob} as a user does, from a client JVM of its own: its class path holds
 * Hadoop's jars and a job jar of the driver's classes, never the connector, which reaches the
 * tasks only through -libjars (the distributed cache). The credentials are set on the command line
 * in Base64, as `base64 -w0` writes them.
 */
final class LibjarsSubmission {
    /** What the client did: its exit status (-1: killed after the timeout) and its output. */
    record Outcome(int status, String output, Path jobOutput) {}

    private final Path directory;
    private final Path connectorJar;
    private final Path jobJar;
    private final Path configuration;
    private final Path credentials;
    private final String classPath;

    private LibjarsSubmission(Path directory, Path connectorJar, Path jobJar, Path configuration,
        Path credentials, String classPath) {
        this.directory = directory;
        this.connectorJar = connectorJar;
        this.jobJar = jobJar;
        this.configuration = configuration;
        this.credentials = credentials;
        this.classPath = classPath;
    }

    /**
     * Lays out what the client needs under {@code work}/libjars: the connector jar under the name
     * it ships with, the job jar, the cluster's client configuration and the mask's key.
     */
    static LibjarsSubmission prepare(Configuration clusterConfiguration, Path work, SecretMask mask)
        throws IOException, URISyntaxException {
        Path directory = Files.createDirectories(work.resolve("libjars"));
        Path connectorSource = ClientJvm.codeSource(Cofferlink.class);
        Path driverClasses = ClientJvm.codeSource(LibjarsSubmission.class);
        // The name it ships with, whatever the file it was loaded from is called.
        Path connectorJar = directory.resolve(
            "cofferlink-connector-" + Cofferlink.loaded().orElseThrow().version() + ".jar");
        Files.copy(connectorSource, connectorJar);
        Path jobJar = directory.resolve("cofferlink-yarn-job.jar");
        writeJar(driverClasses, jobJar);
        Path configurationFile =
            ClientJvm.writeConfiguration(clusterConfiguration, directory.resolve("cluster.xml"));
        Path credentialsFile = directory.resolve("mask.credentials");
        Credentials keys = new Credentials();
        mask.storeIn(keys);
        keys.writeTokenStorageFile(
            new org.apache.hadoop.fs.Path(credentialsFile.toUri()), clusterConfiguration);
        String classPath =
            ClientJvm.classPathWithout(connectorSource, driverClasses) + ":" + jobJar;
        return new LibjarsSubmission(
            directory, connectorJar, jobJar, configurationFile, credentialsFile, classPath);
    }

    Path connectorJar() {
        return connectorJar;
    }

    Path jobJar() {
        return jobJar;
    }

    /**
     * Runs one job of {@code maps} tasks with {@code mapEnvironment} (null: none) and the
     * connector settings {@code settings} (the credentials' wallet macros in Base64, as a user
     * gives them), and waits at most {@code timeoutSeconds} for the client.
     */
    Outcome submit(String name, int maps, String mapEnvironment,
        Map<ConnectorSetting, String> settings, List<String> extraOptions, long timeoutSeconds)
        throws IOException, InterruptedException {
        Path input = directory.resolve(name).resolve("input/splits.txt");
        Files.createDirectories(input.getParent());
        Files.write(input, Collections.nCopies(maps, "split"), StandardCharsets.UTF_8);
        Path output = directory.resolve(name).resolve("output");
        Path log = directory.resolve(name).resolve("client.log");
        Path temporary = Files.createDirectories(directory.resolve(name).resolve("tmp"));

        List<String> command = ClientJvm.command(
            classPath, temporary, directory.resolve(name).resolve("hadoop.log"), LibjarsJob.class);
        command.addAll(
            List.of("-conf", configuration.toString(), "-libjars", connectorJar.toString()));
        List<String> definitions = new ArrayList<>(
            List.of(MRJobConfig.MAPREDUCE_JOB_CREDENTIALS_BINARY + "=" + credentials,
                NLineInputFormat.LINES_PER_MAP + "=1", MRJobConfig.MAP_SPECULATIVE + "=false",
                MRJobConfig.MAP_MAX_ATTEMPTS + "=1", MRJobConfig.MR_AM_MAX_ATTEMPTS + "=1"));
        if (mapEnvironment != null) {
            definitions.add(MRJobConfig.MAP_ENV + "=" + mapEnvironment);
        }
        settings.forEach((setting, value)
                             -> definitions.add(setting.key() + "="
                                 + (setting.isCredential() ? Base64.getEncoder().encodeToString(
                                        value.getBytes(StandardCharsets.UTF_8))
                                                           : value)));
        definitions.addAll(extraOptions);
        for (String setting : definitions) {
            command.add("-D");
            command.add(setting);
        }
        command.addAll(List.of(name, input.toUri().toString(), output.toUri().toString()));

        Process client = new ProcessBuilder(command)
                             .directory(directory.toFile())
                             .redirectErrorStream(true)
                             .redirectOutput(log.toFile())
                             .start();
        int status = BoundedWait.exitStatus(client, timeoutSeconds);
        return new Outcome(status, Files.readString(log, StandardCharsets.UTF_8), output);
    }

    /** A jar of every file under {@code classes}. */
    private static void writeJar(Path classes, Path jar) throws IOException {
        try (JarOutputStream out = new JarOutputStream(Files.newOutputStream(jar));
             Stream<Path> files = Files.walk(classes)) {
            for (Path file : (Iterable<Path>) files.filter(Files::isRegularFile)::iterator) {
                out.putNextEntry(new JarEntry(classes.relativize(file).toString()));
                Files.copy(file, out);
                out.closeEntry();
            }
        }
    }
}
