import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The device and file pages in their tab frames with the device workspace:
// the frame's requests (the status bar's tool, the console's tool commands)
// reach the workspace's tools, a tool's console request opens the console,
// and the page's header row lies across the workspace's top. The sessions'
// devices come from the device test pack (type "devtest", application
// "ws-four": tools A, B, C and D).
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

        name: "Forwarding"
        when: windowShown

        Component {
            id: frameComponent
            TabContainer {}
        }

        property var sessions: []
        property var frames: []

        // Frames go first, as they go with their tabs.
        function cleanup() {
            for (var f = 0; f < frames.length; ++f)
                frames[f].destroy()
            frames = []
            wait(0)
            for (var i = 0; i < sessions.length; ++i)
                sessions[i].close()
            sessions = []
        }

        function makeFrame(qmlSource, withRecord) {
            var session = TestHelper.addSession("Forwarding test", qmlSource)
            verify(session, TestHelper.lastError)
            sessions.push(session)
            if (withRecord) {
                verify(TestHelper.addTelemetry(session, {type: "devtest", app: "ws-four", name: "Unit"}),
                       TestHelper.lastError)
            }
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

        function pageAt(workspace, row) {
            var slot = findChild(workspace, "toolContent").itemAt(row)
            return slot && slot.loader.status === Loader.Ready ? slot.loader.item : null
        }

        function test_requestsReachTheTools_data() {
            return [{tag: "device page", qmlSource: "TabDevice.qml"}, {tag: "file page", qmlSource: "TabFile.qml"}]
        }
        function test_requestsReachTheTools(data) {
            var frame = makeFrame(data.qmlSource, true)
            compare(frame.consoleEnabled, true)
            var workspace = workspaceOf(frame)
            compare(workspace.session, frame.session)
            var tools = findChild(workspace, "deviceToolList")
            compare(tools.currentIndex, 0)
            var mark = TestHelper.appLogMark()
            // The status bar asks for a tool.
            frame.footer.requestedTool("tools.c")
            compare(tools.currentIndex, 2)
            // The console sends a tool command: its tool comes up and gets it.
            frame.consoleLoader.item.toolCommand("tools.d", "selectData", [1.5, 2.5])
            compare(tools.currentIndex, 3)
            tryVerify(function () { return pageAt(workspace, 3) !== null }, 10000, "tool D never loaded")
            tryCompare(pageAt(workspace, 3), "received", [["selectData", [1.5, 2.5]]])
            // Passed on, not merely logged by the page base.
            verify(TestHelper.appLogLinesSince(mark).every(line => line.indexOf("BasicTab.") < 0),
                   TestHelper.appLogLinesSince(mark).join("\n"))
            // A tool asks for the console.
            compare(frame.consoleOpen, false)
            pageAt(workspace, 3).openConsole()
            compare(frame.consoleOpen, true)
        }

        function test_theHeaderRowAcrossTheTop_data() {
            return [{tag: "device page", qmlSource: "TabDevice.qml", row: "deviceInfoRow"},
                    {tag: "file page", qmlSource: "TabFile.qml", row: "fileInfoRow"}]
        }
        function test_theHeaderRowAcrossTheTop(data) {
            var frame = makeFrame(data.qmlSource, false)
            var workspace = workspaceOf(frame)
            compare(workspace.width, frame.contentLoader.item.width)
            compare(workspace.height, frame.contentLoader.item.height)
            var row = findChild(workspace, data.row)
            verify(row !== null, "no header row")
            var at = row.mapToItem(workspace, 0, 0)
            compare(at.x, 5)
            compare(at.y, 0)
            compare(row.width, workspace.width - 10)
            verify(row.height >= 32, "header " + row.height)
            // Room for tools only once a device record exists.
            var tools = findChild(workspace, "deviceToolArea")
            compare(tools.visible, false)
            verify(TestHelper.addTelemetry(frame.session, {type: "devtest", app: "ws-four", name: "Unit"}),
                   TestHelper.lastError)
            compare(tools.visible, true)
            tryVerify(function () { return tools.mapToItem(workspace, 0, 0).y > at.y + row.height },
                      5000, "the tools lie under the header")
        }
    }
}
