/**
 * The node check: whether a substitution would work in this JVM on this node, and if not, why
 * ({@link com.halvoren.connector.common.hvwallet.check.node.NodeCheck}), with its report in a
 * table and as JSON ({@link com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport}).
 * It looks at the JVM and its native access, the C library, the work directory, the library's
 * load, the memory-lock limit, the user IDs, Hadoop's classes (found on the class path or in the
 * node's installation, {@code HadoopClassPath}), the wallet through a real substitution
 * ({@code WalletProbe}) and the wallet's installation ({@code WalletInstallationTrust}). It must
 * load where Hadoop's classes are missing: only {@code WalletProbe} needs them.
 *
 * <p>{@code NodeCheck.run(Optional)} and the report it returns are the node check's Java API,
 * which the deployer's guide gives. The rest is internal to the connector, not an API: the other
 * public classes and members are public only for the command line and the cluster check, and
 * may change in any release.
 */
package com.halvoren.connector.common.hvwallet.check.node;
