/**
 * How the connector loads its native library: from a checked private copy in a work directory
 * that no other user can change. Internal to the connector, not an API: its public classes are
 * public only for the connector's other packages (the {@code Cofferlink} class and the node
 * check), and may change in any release.
 *
 * <p>The steps of one load, in their order, and the files that take them:
 *
 * <ol>
 *   <li>The library to load: the one the jar carries for the running JVM, chosen by
 *       {@link NativePlatform} from os.arch and sun.arch.data.model, found with its CRC-32
 *       checksum by {@code BundledLibrary}; or a file the caller gives
 *       ({@link PrivateCopy#loadFile}).
 *   <li>Who loads: the process ID and effective user ID from /proc/self/status
 *       ({@code ThisProcess}).
 *   <li>Work-directory trust: the work directory's real path ({@link WorkDirectory}), and every
 *       directory from / down to it owned by root, this JVM's user, the NodeManager's user in a
 *       YARN container ({@code NodeManagerDirectory}) or a user named as trusted, and writable by
 *       no one else unless sticky ({@link DirectoryTrust}); each judged by lstat
 *       ({@code FileIdentity}), its owner named in refusals by {@link OwnerText}. Refused before
 *       anything is written.
 *   <li>The private directory: in the user's own directory of the work directory, with a name
 *       of 64 random bits, mode 0700 ({@link WorkDirectory}).
 *   <li>The checked copy: the directory's identity noted, the library copied in (checked against
 *       the jar's CRC-32 while it is written), its mode set to 0500 and its identity noted
 *       ({@code CheckedCopy}); then its version read from its identification strings
 *       ({@code LibraryIdentification}, through its own ELF section, {@code ElfSection}) and
 *       compared with the classes' own ({@link ConnectorVersion}, built in as
 *       {@code BuiltVersion}).
 *   <li>Unchanged: the directory and the copy are still the files that were checked, by device
 *       and inode, owner and mode ({@code CheckedCopy}).
 *   <li>System.load of the copy ({@link PrivateCopy}); the JVM's UnsatisfiedLinkError turned into
 *       a message that names the likely cause ({@code LoadFailure}).
 *   <li>The copy, its directory and the hand-off file registered for deletion at exit
 *       ({@link PrivateCopy}).
 *   <li>Lock and reclaim, on a thread of their own off the load's way
 *       ({@code ReclaimingThread}): the lock file that says the JVM still runs
 *       ({@code JvmLock}, named by {@code LockFileName}), then one bounded pass that removes what
 *       killed JVMs of the same user left ({@code Leftovers}).
 * </ol>
 *
 * <p>Every refusal is raised through {@code Refusal}, so that a successful load never needs the
 * exception's class. Loading once per class loader, the description of what was loaded and the
 * log line belong to the public package, {@code com.halvoren.connector.common.hvwallet}.
 *
 * <p>A successful load runs in every task's JVM at its start, so its way links no string
 * concatenation and no lambda (each costs a fresh JVM milliseconds of class generation): texts
 * are built with StringBuilder or concat, callbacks written as classes.
 * tests/lint/check_loader_classes.sh checks that.
 */
package com.halvoren.connector.common.hvwallet.loader;
