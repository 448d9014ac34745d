package com.halvoren.connector.common.hvwallet.check.node;

import com.halvoren.connector.common.exception.ConnectorException;
import com.halvoren.connector.common.hvwallet.Cofferlink;
import com.halvoren.connector.halvoren.utils.HalvorenPlugInConfiguration;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Proxy;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.mapreduce.Job;
import org.apache.hadoop.mapreduce.JobContext;

/**
 * The node check's real substitutions, through Hadoop's own job classes; the only part of the
 * check that needs Hadoop on the class path. Each also measures the process's locked memory
 * (VmLck) whenever the library asks for the job's configuration: as it starts, and at every call
 * it makes back into the credential settings, which read and write them through the job. So it
 * is measured while the library runs, the wallet loaded and the secrets in locked memory.
 */
final class WalletProbe {
    private long peakLockedBytes;

    /**
     * Substitutes on a job whose connector settings are all empty: the library finds the
     * installation, writes the hand-off file, vets the helper, loads the wallet library, checks
     * its release and frees it, and reads no secret.
     */
    void substituteEmptyJob() throws IOException, ConnectorException {
        substituteMeasured(Job.getInstance(new Configuration(false)));
    }

    /**
     * Resolves {@code item} through a job whose input user name is the macro that names exactly
     * that item, and returns only the length of its value in bytes; the value is wiped and the
     * setting removed.
     */
    int itemLength(String item) throws IOException, ConnectorException {
        Job job = Job.getInstance(new Configuration(false));
        HalvorenPlugInConfiguration.setInputHalvorenUserName(
            job, ItemMacro.naming(item).getBytes(StandardCharsets.UTF_8));
        try {
            substituteMeasured(job);
            byte[] value = HalvorenPlugInConfiguration.getInputHalvorenUserName(job);
            int length = value.length;
            Arrays.fill(value, (byte) 0);
            return length;
        } finally {
            HalvorenPlugInConfiguration.setInputHalvorenUserName(job, null);
        }
    }

    /** The most memory the process had locked during the substitutions so far, in bytes. */
    long peakLockedBytes() {
        return peakLockedBytes;
    }

    private void substituteMeasured(Job job) throws ConnectorException {
        Cofferlink.substitute(sampledWhenAskedForItsConfiguration(job));
    }

    /** {@code job} as the library sees it: the same job, with the locked memory sampled. */
    private JobContext sampledWhenAskedForItsConfiguration(Job job) {
        InvocationHandler sampling = (proxy, method, arguments) -> {
            if (method.getName().equals("getConfiguration")) {
                sampleLockedMemory();
            }
            try {
                return method.invoke(job, arguments);
            } catch (InvocationTargetException e) {
                throw e.getCause();
            }
        };
        return (JobContext) Proxy.newProxyInstance(
            JobContext.class.getClassLoader(), new Class<?>[] {JobContext.class}, sampling);
    }

    private void sampleLockedMemory() {
        try {
            peakLockedBytes = Math.max(peakLockedBytes, ProcSelf.lockedBytes());
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
