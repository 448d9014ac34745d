package com.halvoren.connector.common.hvwallet.check.node;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckReport.Origin;
import com.halvoren.connector.common.hvwallet.loader.ConnectorVersion;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.CodeSource;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Optional;

/**
 * Where the node check runs: the node's name and the jar its classes came from, so that reports
 * gathered from many nodes say which node and which build each describes.
 */
public final class CheckSite {
    private static final Path HOST_NAME = Path.of("/proc/sys/kernel/hostname");

    private CheckSite() {}

    /**
     * The node's name as uname(2) gives it (what `hostname` prints and YARN names a node by when
     * nothing else is set); read from the kernel, so no name service is asked.
     */
    static Optional<String> host() {
        try {
            String name = Files.readString(HOST_NAME, StandardCharsets.UTF_8).strip();
            return name.isEmpty() ? Optional.empty() : Optional.of(name);
        } catch (IOException | RuntimeException e) {
            return Optional.empty();
        }
    }

    /** The jar or class directory that holds {@code type}, with the jar's SHA-256. */
    static Optional<Origin> originOf(Class<?> type) {
        Optional<Path> path = codePath(type);
        if (path.isEmpty()) {
            return Optional.empty();
        }
        return Optional.of(new Origin(
            path.get(), Files.isRegularFile(path.get()) ? sha256(path.get()) : Optional.empty()));
    }

    /**
     * The connector jar's file name as the user has it, where the check's classes come from a
     * jar; else the name the release's jar has.
     */
    public static String jarName() {
        return codePath(CheckSite.class)
            .filter(Files::isRegularFile)
            .map(path -> path.getFileName().toString())
            .orElse("cofferlink-connector-" + connectorVersion() + ".jar");
    }

    static String connectorVersion() {
        try {
            return ConnectorVersion.version();
        } catch (ConnectorException e) {
            return "unknown";
        }
    }

    public static Optional<Path> codePath(Class<?> type) {
        CodeSource source = type.getProtectionDomain().getCodeSource();
        if (source == null || source.getLocation() == null) {
            return Optional.empty();
        }
        try {
            return Optional.of(Path.of(source.getLocation().toURI()));
        } catch (URISyntaxException | RuntimeException e) {
            return Optional.empty();
        }
    }

    private static Optional<String> sha256(Path file) {
        try (InputStream in = Files.newInputStream(file)) {
            MessageDigest digest = MessageDigest.getInstance("SHA-256");
            byte[] buffer = new byte[64 * 1024];
            for (int n; (n = in.read(buffer)) > 0;) {
                digest.update(buffer, 0, n);
            }
            StringBuilder hex = new StringBuilder(64);
            for (byte b : digest.digest()) {
                hex.append(Character.forDigit((b >> 4) & 0xf, 16))
                    .append(Character.forDigit(b & 0xf, 16));
            }
            return Optional.of(hex.toString());
        } catch (IOException | NoSuchAlgorithmException e) {
            return Optional.empty();
        }
    }
}
