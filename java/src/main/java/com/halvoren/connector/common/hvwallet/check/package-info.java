/**
 * The connector jar's command line, {@code check} ({@link
 * com.halvoren.connector.common.hvwallet.check.NodeCheckMain}, the jar's main class), which runs
 * the node check ({@code node}) or, with {@code --cluster}, the cluster check ({@code cluster}),
 * and what both checks share: their exit statuses, how their reports print a value, and how
 * their advice quotes a word for the shell. The JSON Schema of both reports,
 * check-report.schema.json, is a resource of this package.
 *
 * <p>Internal to the connector, not an API: the command line and the reports' forms are the
 * interface; the public classes here and in the subpackages are public only for one another,
 * and may change in any release.
 */
package com.halvoren.connector.common.hvwallet.check;
