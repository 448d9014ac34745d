package com.halvoren.connector.common.hvwallet.loader;

/**
 * The version the build gave these classes, written in by Maven's resource filtering (see
 * java/pom.xml): a constant of the class file, so that a load reads no resource for it.
 */
final class BuiltVersion {
    static final String VERSION = "${project.version}";

    private BuiltVersion() {}
}
