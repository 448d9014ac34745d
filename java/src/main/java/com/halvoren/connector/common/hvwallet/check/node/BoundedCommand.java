package com.halvoren.connector.common.hvwallet.check.node;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * A program run without a shell, its input empty, for at most a given time, with both its
 * outputs read to their ends (each up to a bound, so that a runaway program cannot fill the
 * heap). A program that overstays is killed with its descendants: a wrapper script's own
 * children would otherwise hold its output open.
 */
final class BoundedCommand {
    /** More than any class path a Hadoop installation prints. */
    static final int OUTPUT_LIMIT_BYTES = 4 * 1024 * 1024;

    /** How a program ended within its time. */
    static final class Ended {
        private final int exitCode;
        private final String output;
        private final String errors;

        Ended(int exitCode, String output, String errors) {
            this.exitCode = exitCode;
            this.output = output;
            this.errors = errors;
        }

        int exitCode() {
            return exitCode;
        }

        String output() {
            return output;
        }

        String errors() {
            return errors;
        }
    }

    /** The program did not end within its time, and was killed. */
    static final class TimedOut extends Exception {
        private static final long serialVersionUID = 1L;

        TimedOut(Duration limit) {
            super("did not end within " + limit.toSeconds() + " s");
        }
    }

    /** One stream read to its end on a thread of its own. */
    private static final class Drain implements Runnable {
        private final InputStream stream;
        private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        private IOException failure;

        Drain(InputStream stream) {
            this.stream = stream;
        }

        @Override
        public void run() {
            byte[] buffer = new byte[8192];
            try (InputStream in = stream) {
                for (int n; (n = in.read(buffer)) > 0;) {
                    int room = OUTPUT_LIMIT_BYTES - bytes.size();
                    bytes.write(buffer, 0, Math.min(n, Math.max(room, 0)));
                }
            } catch (IOException e) {
                synchronized (this) {
                    failure = e;
                }
            }
        }

        synchronized String text() {
            if (failure != null) {
                throw new UncheckedIOException(failure);
            }
            return new String(bytes.toByteArray(), StandardCharsets.UTF_8);
        }
    }

    private BoundedCommand() {}

    /** Runs {@code command} with this process's environment and {@code additions} to it. */
    static Ended run(List<String> command, Map<String, String> additions, Duration limit)
        throws IOException, TimedOut {
        ProcessBuilder builder = new ProcessBuilder(command).redirectInput(
            ProcessBuilder.Redirect.from(new File("/dev/null")));
        builder.environment().putAll(additions);
        Process process = builder.start();
        Drain output = new Drain(process.getInputStream());
        Drain errors = new Drain(process.getErrorStream());
        Thread outputReader = reader(output, command);
        Thread errorReader = reader(errors, command);
        long deadline = System.nanoTime() + limit.toNanos();
        try {
            if (!process.waitFor(limit.toNanos(), TimeUnit.NANOSECONDS)) {
                kill(process);
                throw new TimedOut(limit);
            }
            // A child the program left behind may still hold the pipes: it gets the time left,
            // and is no longer a descendant to kill, so its pipes are left to the daemon readers.
            outputReader.join(remainingMillis(deadline));
            errorReader.join(remainingMillis(deadline));
            if (outputReader.isAlive() || errorReader.isAlive()) {
                throw new TimedOut(limit);
            }
        } catch (InterruptedException e) {
            kill(process);
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while waiting for " + command.get(0), e);
        }
        try {
            return new Ended(process.exitValue(), output.text(), errors.text());
        } catch (UncheckedIOException e) {
            throw e.getCause();
        }
    }

    private static Thread reader(Drain drain, List<String> command) {
        Thread thread = new Thread(drain, "output of " + command.get(0));
        thread.setDaemon(true);
        thread.start();
        return thread;
    }

    private static long remainingMillis(long deadline) {
        return Math.max(1, TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime()));
    }

    private static void kill(Process process) {
        process.descendants().forEach(ProcessHandle::destroyForcibly);
        process.destroyForcibly();
    }
}
