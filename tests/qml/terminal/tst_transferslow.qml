import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// An X-Modem receiver that never starts: the sender gives up after its
// sync time-out, the task ends failed with the reason in the session log,
// and Send and Send File enable again.
Item {
    id: root

    width: 900
    height: 600

    TestCase {
        id: testCase

        name: "TerminalTransferSlow"
        when: windowShown

        Component {
            id: toolComponent

            TerminalTool {}
        }

        function test_aReceiverThatNeverStarts() {
            // The task's error and its traceback; the log row is checked below.
            TestHelper.expectWarnings(/./)
            const device = TestHelper.startRxPeer([])
            verify(device !== "", TestHelper.lastError)
            const session = TestHelper.deviceSession(device + ":57600,8N1", TestHelper.detectHint("terminal"))
            verify(session, TestHelper.lastError)
            tryVerify(() => session.device.isConnected, 20000, "not connected to " + device)
            const tool = createTemporaryObject(toolComponent, root, {
                                                   "session": session,
                                                   "activeTool": true,
                                                   "width": root.width,
                                                   "height": root.height
                                               })
            const path = TestHelper.homeFolder + "/never/image.bin"
            verify(TestHelper.writeBinaryFile(path, "01 02 03"), TestHelper.lastError)
            findChild(tool, "sendTask").send(path)
            verify(tool.sendingFile)
            // The gate stays shut: rx never asks for the file.
            tryVerify(() => !tool.sendingFile, 120000, "the transfer did not give up")
            verify(findChild(tool, "sendButton").enabled && findChild(tool, "sendFileButton").enabled)
            const texts = TestHelper.sessionLogRows(session).map(row => row.text)
            verify(texts.some(text => text.indexOf("Failed to start") >= 0), JSON.stringify(texts))
            compare(TestHelper.rxExitStatus(), -1)
            session.autoReconnect = false
            session.close()
        }
    }
}
