package com.halvoren.connector.common.hvwallet.check.node;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Optional;

/**
 * Where a node's Hadoop installation keeps its classes, for a check started without them (with
 * {@code java -jar}): the class path that the installation's {@code hadoop} command prints, or,
 * without such a command, the jars under {@code $HADOOP_HOME/share/hadoop}. Only a place that
 * really holds Hadoop's job classes counts.
 */
public final class HadoopClassPath {
    /** `hadoop classpath` is a shell function of the command's scripts: it answers at once. */
    public static final Duration COMMAND_TIME_LIMIT = Duration.ofSeconds(30);

    /** The class that the wallet row needs first. */
    static final String HADOOP_JOB = "org.apache.hadoop.mapreduce.Job";

    /**
     * What Hadoop's classes log through: an installation without it has the job classes, but
     * they cannot be initialised.
     */
    static final String SLF4J = "org.slf4j.LoggerFactory";

    /** share/hadoop's directories in the order the hadoop command lists them. */
    private static final List<String> HOME_DIRECTORIES = List.of("common/lib", "common", "hdfs/lib",
        "hdfs", "mapreduce/lib", "mapreduce", "yarn/lib", "yarn");

    /** Why no place was found: what was looked at, and what each held. */
    public static final class NotFound extends Exception {
        private static final long serialVersionUID = 1L;

        public NotFound(String message) {
            super(message);
        }
    }

    private final String origin;
    private final List<Path> entries;

    private HadoopClassPath(String origin, List<Path> entries) {
        this.origin = origin;
        this.entries = List.copyOf(entries);
    }

    /** Where the entries came from, for the check's Hadoop row. */
    public String origin() {
        return origin;
    }

    /** Jars and class directories, in class path order. */
    List<Path> entries() {
        return entries;
    }

    /**
     * Looks first for a {@code hadoop} command on {@code environment}'s PATH (absolute entries
     * only: a relative one would run whatever the current directory holds), then at
     * HADOOP_HOME. The command runs without a shell for at most {@code timeLimit}, with
     * JAVA_HOME set to this JVM's when the environment has none (its scripts refuse to run
     * without one).
     */
    public static HadoopClassPath find(Map<String, String> environment, Duration timeLimit)
        throws NotFound {
        List<String> tried = new ArrayList<>();
        Path command = commandOnPath(environment.getOrDefault("PATH", ""));
        if (command == null) {
            tried.add("no `hadoop` command on PATH");
        } else {
            try {
                return fromCommand(command, environment, timeLimit);
            } catch (NotFound e) {
                tried.add(e.getMessage());
            }
        }
        String home = environment.getOrDefault("HADOOP_HOME", "");
        if (home.isEmpty()) {
            tried.add("HADOOP_HOME is not set");
        } else {
            try {
                return fromHome(Path.of(home), environment.getOrDefault("HADOOP_CONF_DIR", ""));
            } catch (NotFound | InvalidPathException e) {
                tried.add(e.getMessage());
            }
        }
        throw new NotFound(String.join("; ", tried));
    }

    /** A loader of the connector's own classes at {@code connector} and Hadoop's after them. */
    public URLClassLoader loaderWith(Path connector) {
        List<Path> all = new ArrayList<>();
        all.add(connector);
        all.addAll(entries);
        return newLoader(all);
    }

    static HadoopClassPath fromCommand(
        Path command, Map<String, String> environment, Duration timeLimit) throws NotFound {
        String named = "`" + command + " classpath`";
        BoundedCommand.Ended ended;
        try {
            ended = BoundedCommand.run(List.of(command.toString(), "classpath"),
                environment.containsKey("JAVA_HOME")
                    ? Map.of()
                    : Map.of("JAVA_HOME", System.getProperty("java.home")),
                timeLimit);
        } catch (BoundedCommand.TimedOut e) {
            throw new NotFound(named + " " + e.getMessage());
        } catch (IOException e) {
            throw new NotFound(named + " could not be run: " + e.getMessage());
        }
        if (ended.exitCode() != 0) {
            throw new NotFound(named + " ended with status " + ended.exitCode()
                + firstLine(ended.errors()).map(line -> ": " + line).orElse(""));
        }
        List<Path> entries = new ArrayList<>();
        for (String entry : lastLine(ended.output()).split(":", -1)) {
            entries.addAll(expand(entry));
        }
        return verified(named, entries);
    }

    /**
     * The class path that the {@code hadoop} command of {@code home} would print: the
     * configuration directory ({@code confDir}, else etc/hadoop: its log4j.properties and site
     * files), then share/hadoop's jars.
     */
    static HadoopClassPath fromHome(Path home, String confDir) throws NotFound {
        String named = "HADOOP_HOME " + home;
        if (!Files.isDirectory(home)) {
            throw new NotFound(named + " is not a directory");
        }
        List<Path> entries = new ArrayList<>();
        Path configuration = confDir.isEmpty() ? home.resolve("etc/hadoop") : Path.of(confDir);
        if (Files.isDirectory(configuration)) {
            entries.add(configuration);
        }
        for (String directory : HOME_DIRECTORIES) {
            entries.addAll(jarsIn(home.resolve("share/hadoop").resolve(directory)));
        }
        return verified(named, entries);
    }

    private static HadoopClassPath verified(String named, List<Path> entries) throws NotFound {
        if (entries.isEmpty()) {
            throw new NotFound(named + " names no jar or directory that exists");
        }
        String inEntries =
            " in its " + entries.size() + (entries.size() == 1 ? " entry" : " entries");
        try (URLClassLoader probe = newLoader(entries)) {
            try {
                Class.forName(HADOOP_JOB, false, probe);
            } catch (ClassNotFoundException | LinkageError e) {
                throw new NotFound(named + ": no " + HADOOP_JOB + inEntries);
            }
            try {
                Class.forName(SLF4J, false, probe);
            } catch (ClassNotFoundException | LinkageError e) {
                throw new NotFound(
                    named + ": no " + SLF4J + inEntries + ", which Hadoop's classes need");
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return new HadoopClassPath(named, entries);
    }

    /**
     * One class path entry as the JVM reads it: "DIR/*" stands for the jars in DIR; entries
     * that do not exist are left out, as the JVM leaves them out.
     */
    private static List<Path> expand(String entry) {
        if (entry.isEmpty()) {
            return List.of();
        }
        try {
            if (entry.equals("*") || entry.endsWith("/*")) {
                return jarsIn(Path.of(entry.substring(0, entry.length() - 1)));
            }
            Path path = Path.of(entry);
            return Files.exists(path) ? List.of(path) : List.of();
        } catch (InvalidPathException e) {
            return List.of();
        }
    }

    /** The jars in {@code directory} by name (the JVM's own order is unspecified). */
    private static List<Path> jarsIn(Path directory) {
        List<Path> jars = new ArrayList<>();
        if (!Files.isDirectory(directory)) {
            return jars;
        }
        try (DirectoryStream<Path> listing = Files.newDirectoryStream(directory)) {
            for (Path file : listing) {
                String name = file.getFileName().toString();
                if ((name.endsWith(".jar") || name.endsWith(".JAR")) && Files.isRegularFile(file)) {
                    jars.add(file);
                }
            }
        } catch (IOException e) {
            return jars;
        }
        jars.sort(null);
        return jars;
    }

    private static Path commandOnPath(String path) {
        for (String directory : path.split(":")) {
            if (!directory.startsWith("/")) {
                continue;
            }
            try {
                Path command = Path.of(directory, "hadoop");
                if (Files.isRegularFile(command) && Files.isExecutable(command)) {
                    return command;
                }
            } catch (InvalidPathException e) {
                continue;
            }
        }
        return null;
    }

    private static URLClassLoader newLoader(List<Path> entries) {
        URL[] urls = new URL[entries.size()];
        for (int i = 0; i < urls.length; i++) {
            try {
                urls[i] = entries.get(i).toUri().toURL();
            } catch (MalformedURLException e) {
                throw new IllegalArgumentException(entries.get(i).toString(), e);
            }
        }
        return new URLClassLoader(
            "hadoop-for-node-check", urls, ClassLoader.getPlatformClassLoader());
    }

    private static Optional<String> firstLine(String text) {
        return text.lines().map(String::strip).filter(line -> !line.isEmpty()).findFirst();
    }

    /** A hadoop-env.sh that echoes something prints it first: the class path is the last line. */
    private static String lastLine(String text) {
        String last = "";
        for (String line : text.split("\n")) {
            if (!line.strip().isEmpty()) {
                last = line.strip();
            }
        }
        return last;
    }
}
