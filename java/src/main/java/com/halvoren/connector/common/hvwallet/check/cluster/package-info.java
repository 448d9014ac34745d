/**
 * The cluster check, a Hadoop tool ({@link
 * com.halvoren.connector.common.hvwallet.check.cluster.ClusterCheckMain}): the node check run in
 * a task on every live NodeManager of a YARN cluster ({@code ClusterCheck}, with one split per
 * node from {@code NodeSplits} and the task {@link
 * com.halvoren.connector.common.hvwallet.check.cluster.NodeCheckTask}), each task's result sent
 * back in one line ({@code TaskResult}), and the cluster's report ({@code ClusterCheckReport}).
 * Needs Hadoop's classes throughout.
 *
 * <p>Internal to the connector, not an API: its public classes are public only for the command
 * line and for MapReduce, which makes the task from its name, and may change in any release.
 */
package com.halvoren.connector.common.hvwallet.check.cluster;
