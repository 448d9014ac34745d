/**
 * The connector's way to the Cofferlink native library: {@link
 * com.halvoren.connector.common.hvwallet.Cofferlink} loads it, once per class loader, and
 * substitutes a job's credential settings with it; {@link
 * com.halvoren.connector.common.hvwallet.LoadedLibrary} tells what was loaded. This package is
 * the connector's API for its callers. Its subpackages are internal to the connector, not an API:
 * {@code loader} (how the library is loaded) and {@code check} (the node and cluster checks, run
 * from the command line).
 */
package com.halvoren.connector.common.hvwallet;
