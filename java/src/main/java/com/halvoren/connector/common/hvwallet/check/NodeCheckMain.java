package com.halvoren.connector.common.hvwallet.check;

import com.halvoren.connector.common.hvwallet.check.cluster.ClusterCheckMain;
import com.halvoren.connector.common.hvwallet.check.node.CheckSite;
import com.halvoren.connector.common.hvwallet.check.node.HadoopClassPath;
import com.halvoren.connector.common.hvwallet.check.node.NativeAccess;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheck;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport;
import com.halvoren.connector.common.hvwallet.check.node.ProcSelf;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URLClassLoader;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;

/**
 * The connector jar's main program: {@code check [--item NAME] [--json]} runs the node check,
 * {@code check --cluster} the cluster check (see {@link ClusterCheckMain}); each ends with a
 * status of {@link CheckExit}. Run it as {@code hadoop jar cofferlink-connector-<version>.jar
 * check}, so that Hadoop's classes are on the class path as in a task. Started without them
 * ({@code java -jar}), it takes them from the node's Hadoop installation (see
 * {@link HadoopClassPath}) into a class loader of its own, which defines the check's classes
 * anew; where there is none, the wallet is not tried, which fails nothing but leaves the check
 * incomplete.
 */
public final class NodeCheckMain {
    static final long CLUSTER_TIMEOUT_SECONDS = 300;

    /** A command line that names no check to run. */
    static final class UsageError extends Exception {
        private static final long serialVersionUID = 1L;

        UsageError(String message) {
            super(message);
        }
    }

    /** What the command line asks for. */
    static final class Options {
        private final boolean help;
        private final Optional<String> item;
        private final boolean json;
        private final Optional<Cluster> cluster;

        private Options(
            boolean help, Optional<String> item, boolean json, Optional<Cluster> cluster) {
            this.help = help;
            this.item = item;
            this.json = json;
            this.cluster = cluster;
        }

        /** --help: the usage, and nothing run. */
        boolean help() {
            return help;
        }

        /** With --cluster: how to reach the cluster and what to run there. */
        Optional<Cluster> cluster() {
            return cluster;
        }

        Optional<String> item() {
            return item;
        }

        boolean json() {
            return json;
        }

        static Options parse(String[] arguments) throws UsageError {
            if (arguments.length > 0 && arguments[0].equals("--help")) {
                return new Options(true, Optional.empty(), false, Optional.empty());
            }
            if (arguments.length == 0) {
                throw new UsageError("no command given; the only one is \"check\"");
            }
            if (!arguments[0].equals("check")) {
                throw new UsageError(
                    "unknown command \"" + arguments[0] + "\"; the only one is \"check\"");
            }
            boolean help = false;
            boolean json = false;
            boolean cluster = false;
            Optional<String> item = Optional.empty();
            Optional<String> i386JavaHome = Optional.empty();
            long timeoutSeconds = CLUSTER_TIMEOUT_SECONDS;
            List<String> genericOptions = new ArrayList<>();
            for (int i = 1; i < arguments.length; i++) {
                String argument = arguments[i];
                int generic = GenericOptions.wordsAt(arguments, i);
                if (generic > 0) {
                    genericOptions.addAll(List.of(arguments).subList(i, i + generic));
                    i += generic - 1;
                } else if (argument.equals("--help")) {
                    help = true;
                } else if (argument.equals("--json")) {
                    json = true;
                } else if (argument.equals("--cluster")) {
                    cluster = true;
                } else if (argument.equals("--i386")) {
                    i386JavaHome = Optional.of(valueAfter(arguments, i++, "a 32-bit JAVA_HOME"));
                } else if (argument.equals("--timeout-s")) {
                    timeoutSeconds = seconds(valueAfter(arguments, i++, "a number of seconds"));
                } else if (argument.equals("--item")) {
                    if (item.isPresent()) {
                        throw new UsageError("\"--item\" given twice");
                    }
                    if (i + 1 == arguments.length) {
                        throw new UsageError("\"--item\" needs an item name after it");
                    }
                    item = Optional.of(arguments[++i]);
                } else {
                    throw new UsageError("unknown argument \"" + argument + "\"");
                }
            }
            if (help) {
                return new Options(true, item, json, Optional.empty());
            }
            if (!cluster) {
                if (i386JavaHome.isPresent() || timeoutSeconds != CLUSTER_TIMEOUT_SECONDS
                    || !genericOptions.isEmpty()) {
                    throw new UsageError("\"--i386\", \"--timeout-s\" and Hadoop's generic "
                        + "options (\"-D\", \"-conf\", \"-fs\", \"-libjars\", \"-files\", ...) "
                        + "need \"--cluster\"");
                }
                return new Options(false, item, json, Optional.empty());
            }
            return new Options(false, item, json,
                Optional.of(new Cluster(i386JavaHome, timeoutSeconds, genericOptions)));
        }

        private static String valueAfter(String[] arguments, int at, String what)
            throws UsageError {
            if (at + 1 == arguments.length) {
                throw new UsageError("\"" + arguments[at] + "\" needs " + what + " after it");
            }
            return arguments[at + 1];
        }

        private static long seconds(String text) throws UsageError {
            try {
                long seconds = Long.parseLong(text);
                if (seconds > 0) {
                    return seconds;
                }
            } catch (NumberFormatException e) {
                // Named below.
            }
            throw new UsageError("\"--timeout-s\" takes a positive number, not \"" + text + "\"");
        }
    }

    /** The cluster check's settings from the command line. */
    public static final class Cluster {
        private final Optional<String> i386JavaHome;
        private final long timeoutSeconds;
        private final List<String> genericOptions;

        Cluster(Optional<String> i386JavaHome, long timeoutSeconds, List<String> genericOptions) {
            this.i386JavaHome = i386JavaHome;
            this.timeoutSeconds = timeoutSeconds;
            this.genericOptions = List.copyOf(genericOptions);
        }

        public Optional<String> i386JavaHome() {
            return i386JavaHome;
        }

        public long timeoutSeconds() {
            return timeoutSeconds;
        }

        /** Hadoop's generic options, word by word as given, in the order given. */
        public List<String> genericOptions() {
            return genericOptions;
        }
    }

    /**
     * How to call the check, with the jar named as the user has it (its own file name, or the
     * release's where the classes do not come from a jar), for Hadoop's JVM of this JVM's
     * release.
     */
    public static String usage() {
        return usage(Runtime.version().feature());
    }

    /**
     * {@link #usage()} for a JVM of release {@code release}: from release 22 on, each command
     * enables native access in Hadoop's JVM, as the node check's advice does.
     */
    static String usage(int release) {
        String jar = NativeAccess.hadoopClientOptions(release) + "hadoop jar "
            + ShellWord.of(CheckSite.jarName()) + " check";
        String indent = " ".repeat("usage: ".length());
        return "usage: " + jar + " [--item NAME] [--json]\n" + indent + jar
            + " --cluster [--item NAME] [--json] [--i386 JAVA_HOME]"
            + " [--timeout-s N] [GENERIC_OPTION]...\n" + indent + jar + " --help\n"
            + "GENERIC_OPTION: Hadoop's generic options for the cluster check's jobs, as any Hadoop"
            + " tool takes them: -D KEY=VALUE, -conf FILE, -fs URI, -jt HOST:PORT, -files FILES,"
            + " -libjars JARS, -archives ARCHIVES\n"
            + "Exit status: 0 every check ran and passed, 1 a check failed or could not run, 2 a"
            + " usage error, 3 no check failed but not every one ran (\"not tried\")";
    }

    private NodeCheckMain() {}

    public static void main(String[] arguments) {
        System.exit(run(arguments));
    }

    static int run(String[] arguments) {
        Options options;
        try {
            options = Options.parse(arguments);
        } catch (UsageError e) {
            System.err.println("check: " + e.getMessage());
            System.err.println(usage());
            return CheckExit.USAGE;
        }
        if (options.help()) {
            System.out.println(usage());
            return CheckExit.PASSED;
        }
        if (NodeCheck.hadoopIsPresent()) {
            return options.cluster().isPresent()
                ? ClusterCheckMain.run(options.cluster().get(), options.item(), options.json())
                : report(NodeCheck.run(options.item()), options);
        }
        String notFound;
        try {
            return runWithInstalledHadoop(arguments);
        } catch (HadoopClassPath.NotFound e) {
            notFound = "not on the class path; " + e.getMessage();
        }
        if (options.cluster().isPresent()) {
            System.err.println(
                "check: the cluster check needs Hadoop's classes, which are " + notFound);
            return CheckExit.FAILED;
        }
        return report(NodeCheck.run(options.item(), Optional.empty(), notFound), options);
    }

    /**
     * Runs the check anew in a class loader that holds the connector's classes and the node's
     * Hadoop: the connector's classes there must be the ones that see Hadoop's, and the library
     * is loaded by the first of them that asks (this class's loader has not).
     */
    private static int runWithInstalledHadoop(String[] arguments) throws HadoopClassPath.NotFound {
        refuseWhereUserIdsDiffer();
        Optional<Path> connector = CheckSite.codePath(NodeCheckMain.class);
        if (connector.isEmpty()) {
            throw new HadoopClassPath.NotFound("the check's own classes have no location");
        }
        HadoopClassPath hadoop =
            HadoopClassPath.find(System.getenv(), HadoopClassPath.COMMAND_TIME_LIMIT);
        Thread thread = Thread.currentThread();
        ClassLoader previous = thread.getContextClassLoader();
        try (URLClassLoader loader = hadoop.loaderWith(connector.get())) {
            Method run = Class.forName(NodeCheckMain.class.getName(), true, loader)
                             .getDeclaredMethod("runWithHadoopFrom", String[].class, String.class);
            run.setAccessible(true);
            // Hadoop's Configuration finds its resources and classes through it.
            thread.setContextClassLoader(loader);
            return (Integer) run.invoke(null, arguments, hadoop.origin());
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof RuntimeException) {
                throw(RuntimeException) e.getCause();
            }
            if (e.getCause() instanceof Error) {
                throw(Error) e.getCause();
            }
            throw new IllegalStateException(e.getCause());
        } catch (ReflectiveOperationException | IOException e) {
            throw new HadoopClassPath.NotFound(
                "the check could not be started with " + hadoop.origin() + ": " + e);
        } finally {
            thread.setContextClassLoader(previous);
        }
    }

    /**
     * Where the real and the effective user differ, the environment is the real user's: its
     * PATH and HADOOP_HOME must not bring code into a process that runs as another user.
     */
    private static void refuseWhereUserIdsDiffer() throws HadoopClassPath.NotFound {
        long[] ids;
        try {
            ids = ProcSelf.userIds();
        } catch (IOException | RuntimeException e) {
            throw new HadoopClassPath.NotFound(
                "none looked for elsewhere, as the user IDs cannot be told: " + e);
        }
        if (ids[0] != ids[1]) {
            throw new HadoopClassPath.NotFound("none looked for elsewhere, as the real user ID "
                + ids[0] + " differs from the effective one " + ids[1]);
        }
    }

    /** The check inside the class loader of {@link #runWithInstalledHadoop}. */
    @SuppressWarnings("unused")
    private static int runWithHadoopFrom(String[] arguments, String origin) {
        Options options;
        try {
            options = Options.parse(arguments);
        } catch (UsageError e) {
            throw new IllegalArgumentException(e);
        }
        if (options.cluster().isPresent()) {
            return ClusterCheckMain.run(options.cluster().get(), options.item(), options.json());
        }
        return report(
            NodeCheck.run(options.item(), Optional.of(origin), "not in " + origin), options);
    }

    private static int report(NodeCheckReport report, Options options) {
        if (options.json()) {
            System.out.println(report.toJson());
        } else {
            System.out.print(report.toTable());
        }
        return CheckExit.of(report.passed(), report.complete());
    }
}
