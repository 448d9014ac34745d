package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.testing.Jobs;
import com.halvoren.connector.testing.Jobs.Side;
import com.halvoren.connector.testing.StandInWallet;
import java.nio.file.Path;
import org.apache.hadoop.mapreduce.Job;

/**
 * The scenarios of {@link JarTest}, each the main program of a new JVM whose class path holds
 * the connector jar instead of the connector's class directory. A scenario prints its finding
 * ("loaded from ...", "refused: ...") and ends with status 0, or throws.
 */
public final class JarScenarios {
    private JarScenarios() {}

    public static void main(String[] arguments) throws Exception {
        switch (arguments[0]) {
            case "substitute":
                substituteWithTheJarsLibrary();
                break;
            case "load":
                load();
                break;
            default:
                throw new IllegalArgumentException(arguments[0]);
        }
        System.exit(0);
    }

    private static void substituteWithTheJarsLibrary() throws Exception {
        StandInWallet.put("jar.item", "from the jar");
        Path directory = Cofferlink.load();
        Job job = Jobs.newJob(
            new Side("jdbc:halvoren://h", "$hvwallet(jar.item)", null), new Side(null, null, null));

        Cofferlink.substitute(job);

        System.out.println("loaded from " + directory + "; code source "
            + Path.of(Cofferlink.class.getProtectionDomain().getCodeSource().getLocation().toURI())
            + "; user name " + Jobs.inputAfter(job).userName());
    }

    private static void load() throws Exception {
        try {
            Cofferlink.load();
            System.out.println("loaded");
        } catch (ConnectorException e) {
            System.out.println("refused: " + e.getMessage());
        }
    }
}
