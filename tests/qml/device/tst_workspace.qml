import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The device and file pages in their tab frames: the frame's requests (the
// status bar's tool, the console's tool commands) reach the workspace, the
// workspace's console request opens the console; and the workspace lays
// out the page's header row over the tool area.
Item {
    id: root

    width: 900
    height: Theme.em(40)

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "Workspace"
        when: windowShown

        Component {
            id: frameComponent
            TabContainer {}
        }

        property var sessions: []
        property var frames: []

        function cleanup() {
            for (var f = 0; f < frames.length; ++f)
                frames[f].destroy()
            frames = []
            wait(0)
            for (var i = 0; i < sessions.length; ++i)
                sessions[i].close()
            sessions = []
        }

        function makeFrame(qmlSource) {
            var session = TestHelper.addSession("Workspace test", qmlSource)
            verify(session, TestHelper.lastError)
            sessions.push(session)
            var frame = frameComponent.createObject(stage, {session: session, width: stage.width,
                                                            height: stage.height})
            verify(frame !== null)
            frames.push(frame)
            tryCompare(frame.consoleLoader, "status", Loader.Ready)
            return frame
        }

        function workspaceOf(frame) {
            var workspace = findChild(frame.contentLoader.item, "workspace")
            verify(workspace !== null, "no workspace")
            return workspace
        }

        function test_requestsReachTheWorkspace_data() {
            return [{tag: "device page", qmlSource: "TabDevice.qml"}, {tag: "file page", qmlSource: "TabFile.qml"}]
        }
        function test_requestsReachTheWorkspace(data) {
            var frame = makeFrame(data.qmlSource)
            compare(frame.consoleEnabled, true)
            var workspace = workspaceOf(frame)
            compare(workspace.session, frame.session)
            var mark = TestHelper.appLogMark()
            frame.footer.requestedTool("tool.eventlog")
            frame.consoleLoader.item.toolCommand("tools.telemetry", "selectData", [1.5, 2.5])
            compare(workspace.toolCalls, [{call: "selectToolById", toolId: "tool.eventlog"},
                                          {call: "toolCommand", toolId: "tools.telemetry", command: "selectData",
                                           args: [1.5, 2.5]}])
            // The page passed them on instead of logging them.
            compare(TestHelper.appLogLinesSince(mark), [])
            compare(frame.consoleOpen, false)
            workspace.openConsole()
            compare(frame.consoleOpen, true)
        }

        function test_theHeaderAndTheToolArea_data() {
            return [{tag: "device page", qmlSource: "TabDevice.qml"}, {tag: "file page", qmlSource: "TabFile.qml"}]
        }
        function test_theHeaderAndTheToolArea(data) {
            var frame = makeFrame(data.qmlSource)
            var workspace = workspaceOf(frame)
            var loader = findChild(workspace, "headerLoader")
            var line = findChild(workspace, "headerLine")
            var tools = findChild(workspace, "toolArea")
            verify(loader.item !== null)
            compare(loader.x, 5)
            compare(loader.width, workspace.width - 10)
            verify(loader.height >= 32, "header " + loader.height)
            // The page's row fills the header.
            compare(loader.item.width, loader.width)
            compare(line.x, 5)
            compare(line.width, workspace.width - 10)
            compare(line.height, 1)
            compare(line.y, loader.y + loader.height)
            compare(line.color, workspace.Universal.chromeHighColor)
            // Below the line down to the 2-pixel bottom margin.
            var top = tools.mapToItem(workspace, 0, 0).y
            compare(top, line.y + 1)
            compare(top + tools.height, workspace.height - 2)
            // Room for tools only once a device record exists.
            compare(tools.visible, false)
            verify(TestHelper.addTelemetry(frame.session, {name: "Recorded"}), TestHelper.lastError)
            compare(tools.visible, true)
            TestHelper.deleteTelemetry(frame.session)
            compare(tools.visible, false)
        }
    }
}
