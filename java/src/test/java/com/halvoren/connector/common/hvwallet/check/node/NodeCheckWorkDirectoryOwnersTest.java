package com.halvoren.connector.common.hvwallet.check.node;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.halvoren.connector.common.hvwallet.check.NodeCheckMain;
import com.halvoren.connector.common.hvwallet.check.node.NodeCheckTest.Row;
import com.halvoren.connector.common.hvwallet.loader.DirectoryTrust;
import com.halvoren.connector.testing.FakeInstallation;
import com.halvoren.connector.testing.NodeWorkDirectory;
import com.halvoren.connector.testing.NodeWorkDirectory.Node;
import java.nio.file.Path;
import java.util.Map;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The node check's "Work directory" row on the nodes whose work directories the loader judges
 * by the owners of the directories above them: it fails where the loader refuses, with the
 * loader's reason and advice, and passes where the loader loads (as its "Library" row shows).
 */
class NodeCheckWorkDirectoryOwnersTest {
    @ParameterizedTest
    @EnumSource(NodeWorkDirectory.class)
    void workDirectoryRowJudgesTheDirectoriesAboveAsTheLoaderDoes(
        NodeWorkDirectory layout, @TempDir Path temp) throws Exception {
        Node node = layout.layOut(temp);

        Map<String, Row> rows =
            NodeCheckTest.rows(node.command()
                                   .inPrivateMountNamespaceAfter(FakeInstallation.noPackageEntry())
                                   .run(NodeCheckMain.class, "check", "--json"));

        Row row = rows.get(NodeCheck.WORK_DIRECTORY);
        if (node.refusal() == null) {
            assertEquals("ok", row.status(), rows.toString());
            assertEquals("ok", rows.get(NodeCheck.LIBRARY).status(), rows.toString());
        } else {
            assertEquals("fail", row.status(), rows.toString());
            assertTrue(row.value().endsWith(": " + node.refusal()
                           + ", so another user could replace the library before it is loaded"),
                row.toString());
            assertEquals(DirectoryTrust.ADVICE, row.advice());
            assertEquals("fail", rows.get(NodeCheck.LIBRARY).status(), rows.toString());
        }
    }
}
