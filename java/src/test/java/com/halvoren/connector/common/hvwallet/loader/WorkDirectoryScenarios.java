package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.testing.ConnectorClasses;
import com.halvoren.connector.testing.TestEnvironment;
import java.io.IOException;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Stream;

/**
 * The scenarios of {@link WorkDirectoryTest}, {@link WorkDirectoryOwnersTest} and {@link
 * LeftoversTest}, each the main program of a new JVM: it loads the library, waits until every
 * reclaiming thread of the JVM has ended (so that its lock is held and its pass made), prints
 * "loaded from " and each private directory on a line of its own, and runs on until its standard
 * input closes (or it is killed). "eachLoad" prints what load() and load(Path) did and ends.
 * "loadAndHalt" prints its process ID too and then halts at once, without the JVM's exit hooks,
 * as a killed JVM ends; "countNamesRead" prints how many names its pass read in each directory,
 * then how many entries the work directory holds and how many its entry "cofferlink1"; "tryLock"
 * tells whether another process holds the lock of the file it is given.
 */
public final class WorkDirectoryScenarios {
    static final String LOADED_FROM = "loaded from ";
    static final String PID = "pid ";
    static final String NAMES_READ = "names read in ";
    static final String ENTRIES = "entries ";
    static final String LOCK = "lock ";

    /** How "eachLoad" begins the line of each load, followed by "loaded from " or "refused: ". */
    static final String LOAD = "load() ";
    static final String LOAD_PATH = "load(Path) ";
    static final String REFUSED = "refused: ";

    private WorkDirectoryScenarios() {}

    /** One of the loads, which returns the private directory. */
    @FunctionalInterface
    private interface Load {
        Object call() throws Throwable;
    }

    /** A load's directory, or why it was refused. */
    private static String outcome(Load load) {
        try {
            return LOADED_FROM + load.call();
        } catch (Throwable e) {
            // By name: a Cofferlink of its own class loader throws a ConnectorException of its own.
            boolean refused = e.getClass().getSimpleName().equals("ConnectorException");
            return (refused ? REFUSED + e.getMessage() : "failed: " + e);
        }
    }

    /**
     * Cofferlink.load(Path) of a Cofferlink defined by a class loader of its own. Looked up alone,
     * not among all of the class's methods, which would need Hadoop's classes: a JVM of another
     * user may not read the jars that this suite has them from.
     */
    private static Object loadPathInCofferlinkOfItsOwn() throws Throwable {
        return MethodHandles.publicLookup()
            .findStatic(ConnectorClasses.newCofferlink(ConnectorClasses.classDirectory()), "load",
                MethodType.methodType(Path.class, Path.class))
            .invoke(TestEnvironment.library());
    }

    public static void main(String[] arguments) throws Exception {
        switch (arguments[0]) {
            case "load":
                printLoaded(Cofferlink.load());
                break;
            case "loadAndHalt":
                printLoaded(Cofferlink.load());
                System.out.println(PID + ProcessHandle.current().pid());
                System.out.flush();
                Runtime.getRuntime().halt(0);
                break;
            case "countNamesRead":
                countNamesRead();
                break;
            case "tryLock":
                try (FileChannel channel =
                         FileChannel.open(Path.of(arguments[1]), StandardOpenOption.WRITE)) {
                    System.out.println(LOCK + (channel.tryLock() == null ? "held" : "free"));
                }
                break;
            case "twoCopies":
                // Two connectors in one JVM hold the one process's locks.
                for (int copy = 0; copy < 2; copy++) {
                    printLoaded(ConnectorClasses.callCofferlink(
                        ConnectorClasses.classDirectory(), "load", new Class<?>[ 0 ]));
                }
                break;
            case "eachLoad":
                // Each in a Cofferlink of its own, so that both load (or refuse) afresh.
                System.out.println(LOAD + outcome(Cofferlink::load));
                System.out.println(
                    LOAD_PATH + outcome(WorkDirectoryScenarios::loadPathInCofferlinkOfItsOwn));
                System.exit(0);
                break;
            default:
                throw new IllegalArgumentException(arguments[0]);
        }
        System.out.flush();
        while (System.in.read() != -1) {
            // Runs until the test closes the input.
        }
        System.exit(0);
    }

    private static void printLoaded(Object directory) throws InterruptedException {
        awaitReclaimingThreads();
        System.out.println(LOADED_FROM + directory);
    }

    private static void countNamesRead() throws Exception {
        Map<String, Integer> namesRead = new TreeMap<>();
        Path work =
            PrivateCopy
                .loadBundled(null,
                    (directory, name) -> namesRead.merge(directory.toString(), 1, Integer::sum))
                .directory()
                .getParent()
                .getParent();
        awaitReclaimingThreads();
        namesRead.forEach(
            (directory, count) -> System.out.println(NAMES_READ + directory + " " + count));
        System.out.println(ENTRIES + entries(work));
        System.out.println(ENTRIES + entries(work.resolve("cofferlink1")));
    }

    private static long entries(Path directory) throws IOException {
        try (Stream<Path> entries = Files.list(directory)) {
            return entries.count();
        }
    }

    /** Waits for the end of every reclaiming thread that this JVM's loads have started. */
    static void awaitReclaimingThreads() throws InterruptedException {
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().equals(ReclaimingThread.NAME)) {
                thread.join();
            }
        }
    }
}
