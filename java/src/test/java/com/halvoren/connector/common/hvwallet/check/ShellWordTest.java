package com.halvoren.connector.common.hvwallet.check;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.charset.StandardCharsets;
import java.util.List;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Each text, as the advice writes it, read back by a real shell as the one word it was. */
class ShellWordTest {
    @ParameterizedTest
    @ValueSource(strings = {"/opt/jars/cofferlink-connector-1.5.3.jar", "/tmp/ci run/x.jar",
                     "/tmp/it's/x.jar", "/tmp/$HOME/`id`/x.jar", "/tmp/\"a\"/*.jar", "''",
                     "/tmp/a\\b/x.jar", "/tmp/ünï/x.jar", "-x"})
    void
    isReadBackUnchanged(String text) throws Exception {
        Process shell = new ProcessBuilder(
            List.of("/bin/sh", "-c", "printf '%s|' " + ShellWord.of(text) + "; printf end"))
                            .redirectErrorStream(true)
                            .start();
        String said = new String(shell.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, shell.waitFor());
        assertEquals(text + "|end", said);
    }

    @ParameterizedTest
    @ValueSource(strings = {"/opt/jars/cofferlink-connector-1.5.3.jar", "cofferlink.jar"})
    void leavesAPlainPathAsItIs(String text) {
        assertEquals(text, ShellWord.of(text));
    }
}
