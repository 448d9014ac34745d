package com.halvoren.connector.demo;

import java.io.IOException;
import java.net.InetAddress;
import java.net.URI;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermission;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.hdfs.MiniDFSCluster;
import org.apache.hadoop.mapreduce.MRJobConfig;
import org.apache.hadoop.mapreduce.v2.MiniMRYarnCluster;
import org.apache.hadoop.yarn.api.records.ApplicationId;
import org.apache.hadoop.yarn.api.records.ContainerState;
import org.apache.hadoop.yarn.conf.YarnConfiguration;
import org.apache.hadoop.yarn.server.nodemanager.NodeManager;

/**
 * A YARN mini cluster in this JVM: a ResourceManager, two NodeManagers and a history server, with
 * the MapReduce framework, on an HDFS mini cluster (a NameNode and a DataNode), its default file
 * system, where the clients stage their jobs as on a real cluster. Its containers are real
 * processes that the NodeManagers start. Memory is capped so that the application master and the
 * four map tasks of a job fit at once (1.5 GiB of containers in all). Every directory lies under
 * the work directory.
 *
 * <p>Each NodeManager has a host of its own, as on a real cluster: MiniMRYarnCluster names every
 * NodeManager {@code localhost}, where a task asked for on one node's host may as well run on the
 * other's, so the NodeManagers are started here instead, each bound to the loopback address that
 * {@link #host} names (scripts/lib/yarn-cluster.sh names them in the namespace's hosts file).
 */
final class Cluster {
    static final int NODE_MANAGERS = 2;
    private static final int NODE_MEMORY_MB = 1280;
    private static final int AM_MEMORY_MB = 384;
    private static final int MAP_MEMORY_MB = 256;
    private static final int LOCAL_DIRECTORIES = 4;
    private static final int LOG_DIRECTORIES = 1;
    private static final long REGISTRATION_TIMEOUT_MS = 60_000;
    /**
     * The NodeManagers' user, where this process can give it files: as under the
     * LinuxContainerExecutor, each NodeManager's local directories and their {@code usercache}
     * are this user's (0755), {@code usercache/<user>} and below it the tasks' (root's: without
     * that executor's set-user-ID binary every container runs as the NodeManager's process).
     * The loader then trusts the directories above {@code usercache/<user>} only as the
     * NodeManager's, which the container's LOCAL_DIRS names.
     */
    static final int NODE_MANAGER_UID = 2000;
    private static final String JVM_OPTIONS = "-XX:+UseSerialGC -XX:TieredStopAtLevel=1 -Xss512k";

    private final MiniMRYarnCluster cluster;
    private final List<NodeManager> nodeManagers;

    private Cluster(MiniMRYarnCluster cluster, List<NodeManager> nodeManagers) {
        this.cluster = cluster;
        this.nodeManagers = List.copyOf(nodeManagers);
    }

    /** The host name of the NodeManager of that index (0, 1, 2: the hosts file names three). */
    static String host(int node) {
        return "node" + (node + 1);
    }

    /**
     * Starts the cluster. {@code containerEnvironment} is given to every container, as a node's
     * administrator sets it (the stand-in wallet finds its store through it).
     */
    static Cluster start(Path work, String containerEnvironment) throws IOException {
        return start(work, containerEnvironment, NODE_MANAGERS, -1, -1);
    }

    /**
     * Starts a cluster of {@code nodeManagers} NodeManagers among which the one of index
     * {@code bareNode} stands for a node without the wallet installation (see
     * {@link BareNodeExecutor}) and the one of index {@code noexecNode} has its local
     * directories on file systems mounted noexec (in the driver's private mount namespace); -1
     * for none.
     */
    static Cluster start(Path work, String containerEnvironment, int nodeManagers, int bareNode,
        int noexecNode) throws IOException {
        Configuration configuration = new YarnConfiguration();
        configuration.set("hadoop.tmp.dir", work.resolve("hadoop-tmp").toString());
        configuration.set(FileSystem.FS_DEFAULT_NAME_KEY, startHdfs(work).toString());
        configuration.setInt(YarnConfiguration.NM_PMEM_MB, NODE_MEMORY_MB);
        configuration.setInt(YarnConfiguration.RM_SCHEDULER_MINIMUM_ALLOCATION_MB, 128);
        configuration.setBoolean(YarnConfiguration.NM_VMEM_CHECK_ENABLED, false);
        configuration.set(YarnConfiguration.NM_ADMIN_USER_ENV, containerEnvironment);
        // Keep the containers' directories after the application, so that the disk scan after a
        // job sees what its tasks left; they go with the cluster's private file system.
        configuration.setInt(YarnConfiguration.DEBUG_NM_DELETE_DELAY_SEC, 3600);
        configuration.setInt(YarnConfiguration.RM_NM_HEARTBEAT_INTERVAL_MS, 100);
        configuration.setInt(MRJobConfig.MR_AM_TO_RM_HEARTBEAT_INTERVAL_MS, 100);
        configuration.setInt(MRJobConfig.MR_AM_VMEM_MB, AM_MEMORY_MB);
        configuration.set(MRJobConfig.MR_AM_COMMAND_OPTS, "-Xmx256m " + JVM_OPTIONS);
        configuration.setInt(MRJobConfig.MAP_MEMORY_MB, MAP_MEMORY_MB);
        configuration.set(
            MRJobConfig.MAP_JAVA_OPTS, "-Xmx128m " + JVM_OPTIONS + ClientJvm.trustedOwnersOption());
        MiniMRYarnCluster cluster = new MiniMRYarnCluster("cofferlink-yarn", 0);
        cluster.init(configuration);
        cluster.start();
        List<NodeManager> started = new ArrayList<>();
        for (int node = 0; node < nodeManagers; node++) {
            started.add(startNodeManager(cluster.getConfig(), work.resolve("nodes"), node,
                node == bareNode, node == noexecNode));
        }
        awaitRegistration(cluster, nodeManagers);
        closeToOthers(work);
        return new Cluster(cluster, started);
    }

    /** Starts HDFS with its directories in {@code work}/hdfs and returns its URI. */
    private static URI startHdfs(Path work) throws IOException {
        Configuration configuration = new Configuration();
        configuration.set(
            MiniDFSCluster.HDFS_MINIDFS_BASEDIR, work.resolve("hdfs").toAbsolutePath().toString());
        MiniDFSCluster hdfs = new MiniDFSCluster.Builder(configuration).numDataNodes(1).build();
        hdfs.waitActive();
        return hdfs.getURI();
    }

    /**
     * Starts the NodeManager of that index on its own host, with its local and log directories in
     * {@code nodes}, as MiniMRYarnCluster configures its own otherwise.
     */
    private static NodeManager startNodeManager(Configuration clusterConfiguration, Path nodes,
        int node, boolean bare, boolean noexec) throws IOException {
        String host = host(node);
        InetAddress address = InetAddress.getByName(host);
        if (!address.isLoopbackAddress() || address.equals(InetAddress.getByName("localhost"))) {
            throw new IOException(host + " is " + address.getHostAddress()
                + ", not a loopback address of its own: the namespace's hosts file must name it");
        }
        Configuration configuration = new YarnConfiguration(clusterConfiguration);
        Path directory = nodes.resolve("nm-" + node);
        configuration.set(YarnConfiguration.NM_LOCAL_DIRS,
            directories(directory, "local-", LOCAL_DIRECTORIES, noexec));
        configuration.set(
            YarnConfiguration.NM_LOG_DIRS, directories(directory, "log-", LOG_DIRECTORIES, false));
        configuration.set(YarnConfiguration.NM_ADDRESS, host + ":0");
        configuration.set(YarnConfiguration.NM_LOCALIZER_ADDRESS, host + ":0");
        configuration.set(YarnConfiguration.NM_COLLECTOR_SERVICE_ADDRESS, host + ":0");
        configuration.set(YarnConfiguration.NM_WEBAPP_ADDRESS, host + ":0");
        configuration.setBoolean(YarnConfiguration.NM_ENABLE_HARDWARE_CAPABILITY_DETECTION, false);
        configuration.setBoolean(YarnConfiguration.NM_CONTAINER_MONITOR_ENABLED, false);
        if (bare) {
            configuration.set(
                YarnConfiguration.NM_CONTAINER_EXECUTOR, BareNodeExecutor.class.getName());
        }
        NodeManager nodeManager = new NodeManager();
        nodeManager.init(configuration);
        nodeManager.start();
        if (canOwn(NODE_MANAGER_UID)) {
            // The NodeManager has made usercache afresh when it started; the first container's
            // localisation makes usercache/<user> below it, as the tasks' user.
            for (String local : configuration.getTrimmedStrings(YarnConfiguration.NM_LOCAL_DIRS)) {
                for (Path owned : List.of(Path.of(local), Path.of(local, "usercache"))) {
                    Files.setAttribute(
                        owned, "unix:uid", NODE_MANAGER_UID, LinkOption.NOFOLLOW_LINKS);
                }
            }
        }
        return nodeManager;
    }

    /**
     * Whether this process can give files to {@code uid}: it is root in a user namespace that
     * maps that user (the initial one, where check_yarn.sh runs), not in one of a user's own that
     * maps root alone (scripts/demo run by another user).
     */
    static boolean canOwn(long uid) throws IOException {
        if (!System.getProperty("user.name").equals("root")) {
            return false;
        }
        for (String line : Files.readAllLines(Path.of("/proc/self/uid_map"))) {
            String[] fields = line.trim().split("\\s+");
            long first = Long.parseLong(fields[0]);
            if (uid >= first && uid < first + Long.parseLong(fields[2])) {
                return true;
            }
        }
        return false;
    }

    /**
     * Whether the NodeManagers' directories are laid out as the LinuxContainerExecutor lays them
     * out, its {@code <local>} and {@code usercache} of {@link #NODE_MANAGER_UID}.
     */
    boolean nodeManagersOwnTheirDirectories() throws IOException {
        return canOwn(NODE_MANAGER_UID);
    }

    /**
     * {@code count} directories named {@code prefix} and an index in {@code parent}, made now,
     * as a comma-separated list; with {@code noexec} each on a file system mounted noexec.
     */
    private static String directories(Path parent, String prefix, int count, boolean noexec)
        throws IOException {
        List<String> names = new ArrayList<>();
        for (int index = 0; index < count; index++) {
            Path directory = Files.createDirectories(parent.resolve(prefix + index));
            if (noexec) {
                mountNoexec(directory);
            }
            names.add(directory.toString());
        }
        return String.join(",", names);
    }

    /** Waits until {@code count} NodeManagers run in the ResourceManager's view. */
    private static void awaitRegistration(MiniMRYarnCluster cluster, int count) throws IOException {
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(REGISTRATION_TIMEOUT_MS);
        try {
            while (cluster.getResourceManager().getRMContext().getRMNodes().size() < count
                || cluster.getResourceManager().getResourceScheduler().getNumClusterNodes()
                    < count) {
                if (System.nanoTime() >= deadline) {
                    throw new IOException("the ResourceManager saw "
                        + cluster.getResourceManager().getRMContext().getRMNodes().size() + " of "
                        + count + " NodeManagers after " + REGISTRATION_TIMEOUT_MS + " ms");
                }
                Thread.sleep(100);
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while waiting for the NodeManagers", e);
        }
    }

    /**
     * The mini cluster makes its own directory writable by everyone (mode 0777), which no node's
     * administrator does with the NodeManagers' directories, and the loader rightly refuses to
     * copy the library below such a directory: every directory under {@code work} that others
     * may write loses that right, before any container starts.
     */
    private static void closeToOthers(Path work) throws IOException {
        List<Path> directories;
        try (Stream<Path> files = Files.walk(work)) {
            directories = files.filter(Files::isDirectory).toList();
        }
        Set<PosixFilePermission> othersWrite =
            EnumSet.of(PosixFilePermission.GROUP_WRITE, PosixFilePermission.OTHERS_WRITE);
        for (Path directory : directories) {
            Set<PosixFilePermission> permissions = Files.getPosixFilePermissions(directory);
            if (permissions.removeAll(othersWrite)) {
                Files.setPosixFilePermissions(directory, permissions);
            }
        }
    }

    /** Mounts a noexec file system on {@code directory}. */
    private static void mountNoexec(Path directory) throws IOException {
        Process mount = new ProcessBuilder("mount", "-t", "tmpfs", "-o", "noexec,mode=0755",
            "cofferlink-noexec-node", directory.toString())
                            .inheritIO()
                            .start();
        try {
            if (mount.waitFor() != 0) {
                throw new IOException(
                    "mount over " + directory + " exited with " + mount.exitValue());
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while mounting over " + directory, e);
        }
    }

    /** Every NodeManager's local directories. */
    List<Path> localDirectories() {
        return nodeManagers.stream()
            .flatMap(nodeManager
                -> Stream.of(
                    nodeManager.getConfig().getTrimmedStrings(YarnConfiguration.NM_LOCAL_DIRS)))
            .map(Path::of)
            .toList();
    }

    /** The containers of {@code application} on any NodeManager that have not completed. */
    List<String> containersNotComplete(ApplicationId application) {
        return nodeManagers.stream()
            .flatMap(nodeManager -> nodeManager.getNMContext().getContainers().values().stream())
            .filter(container
                -> container.getContainerId().getApplicationAttemptId().getApplicationId().equals(
                    application))
            .filter(container
                -> container.cloneAndGetContainerStatus().getState() != ContainerState.COMPLETE)
            .map(container -> container.getContainerId().toString())
            .sorted()
            .toList();
    }

    /** The node ID (host:port) of the NodeManager of that index. */
    String nodeId(int node) {
        return nodeManagers.get(node).getNMContext().getNodeId().toString();
    }

    /** The configuration a client of this cluster starts from. */
    Configuration clientConfiguration() {
        return new Configuration(cluster.getConfig());
    }
}
