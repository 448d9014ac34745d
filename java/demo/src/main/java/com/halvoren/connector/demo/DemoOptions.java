package com.halvoren.connector.demo;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What scripts/demo and tests/yarn/check_yarn.sh hand the demo: the mode, the private directory
 * to work in, what the mode needs (the local job runner: the library to load; the cluster: the
 * wallet's store, the 32-bit JVM and the directory of its record for the tests), and the times of
 * the steps the script took before this JVM started.
 */
record DemoOptions(boolean local, Path work, Path library, Path walletStore, Path i386JavaHome,
    List<Path> scanRoots, boolean checks, boolean brokenNodes, Path readmeCommands, Path record,
    long barrierTimeoutMilliseconds, long jobTimeoutSeconds, Map<String, Long> earlierSteps) {
    static final String USAGE = "usage: Demo --local --library LIBRARY --work DIR"
        + " [--step NAME=MILLISECONDS]...\n"
        + "       Demo --work DIR --record DIR --wallet-store FILE --i386-java-home DIR"
        + " [--scan DIR]... [--checks [--readme-commands DIR] | --broken-nodes]"
        + " [--barrier-timeout-ms N] [--job-timeout-s N] [--step NAME=MILLISECONDS]...";

    static DemoOptions parse(String[] arguments) {
        boolean local = false;
        Path work = null;
        Path library = null;
        Path store = null;
        Path i386 = null;
        List<Path> scanRoots = new ArrayList<>();
        boolean checks = false;
        boolean brokenNodes = false;
        Path readme = null;
        Path record = null;
        long barrierTimeout = 60_000;
        long jobTimeout = 180;
        Map<String, Long> steps = new LinkedHashMap<>();
        for (int index = 0; index < arguments.length; ++index) {
            String option = arguments[index];
            if (option.equals("--local")) {
                local = true;
                continue;
            }
            if (option.equals("--checks")) {
                checks = true;
                continue;
            }
            if (option.equals("--broken-nodes")) {
                brokenNodes = true;
                continue;
            }
            if (++index == arguments.length) {
                throw new IllegalArgumentException(option + " needs a value. " + USAGE);
            }
            String value = arguments[index];
            switch (option) {
                case "--work" -> work = Path.of(value);
                case "--library" -> library = Path.of(value);
                case "--wallet-store" -> store = Path.of(value);
                case "--i386-java-home" -> i386 = Path.of(value);
                case "--scan" -> scanRoots.add(Path.of(value));
                case "--readme-commands" -> readme = Path.of(value);
                case "--record" -> record = Path.of(value);
                case "--barrier-timeout-ms" -> barrierTimeout = number(option, value);
                case "--job-timeout-s" -> jobTimeout = number(option, value);
                case "--step" -> addStep(steps, value);
                default -> throw new IllegalArgumentException(
                    "Unknown option \"" + option + "\". " + USAGE);
            }
        }
        boolean complete = work != null
            && (local ? library != null && store == null && i386 == null && record == null
                    && !checks && !brokenNodes
                      : library == null && store != null && i386 != null && record != null
                    && !(checks && brokenNodes) && (readme == null || checks));
                    if (!complete) {
                        throw new IllegalArgumentException(USAGE);
                    }
                    if (scanRoots.isEmpty()) {
                        scanRoots.add(work);
                    }
                    return new DemoOptions(local, work.toAbsolutePath(), library, store, i386,
                        List.copyOf(scanRoots), checks, brokenNodes, readme, record, barrierTimeout,
                        jobTimeout, steps);
            }

            private static long number(String option, String value) {
                try {
                    return Long.parseLong(value);
                } catch (NumberFormatException e) {
                    throw new IllegalArgumentException(
                        option + " takes a number, not \"" + value + "\". " + USAGE, e);
                }
            }

            private static void addStep(Map<String, Long> steps, String nameAndTime) {
                int equals = nameAndTime.lastIndexOf('=');
                if (equals > 0) {
                    try {
                        steps.put(nameAndTime.substring(0, equals),
                            Long.parseLong(nameAndTime.substring(equals + 1)));
                        return;
                    } catch (NumberFormatException e) {
                        // Refused below, as a value without "=".
                    }
                }
                throw new IllegalArgumentException(
                    "--step takes NAME=MILLISECONDS, not \"" + nameAndTime + "\".");
            }
        }
