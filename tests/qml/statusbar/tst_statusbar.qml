import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest
import "../controls/ToolTipChecks.js" as ToolTipChecks

// The status bar of a tab: its colour, the console button, the status items
// its tool list names (loaded in the background, in row order, taking no
// width while hidden or not loaded), the quick commands with their own tasks
// and the progress bar of file writes. The device test pack's type
// "bartest" lists a row of every kind (tests/data/packs/devtest/db/ui.tdb);
// its sessions are test pages whose device state the helper sets.
Item {
    id: root

    width: 1000
    height: 200

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "StatusBar"
        when: windowShown

        Component {
            id: barComponent

            StatusBar {
                width: stage.width
            }
        }

        // The rows of "bartest", in priority order.
        readonly property var rowFiles: ["TelemetrySize.qml", "TestStatusPlain.qml", "TestStatusMissing.qml",
            "TestStatusHidden.qml", "TestStatusBroken.qml", "TestStatusRequest.qml"]
        readonly property int sizeRow: 0
        readonly property int plainRow: 1
        readonly property int missingRow: 2
        readonly property int hiddenRow: 3
        readonly property int brokenRow: 4
        readonly property int requestRow: 5

        property var sessions: []

        function init() {
            mouseMove(root, root.width - 1, root.height - 1)
        }

        function cleanup() {
            for (const session of sessions) {
                // A test page's device is connected only as the helper says.
                if (session.qmlSource === "TestTabPlain.qml")
                    TestHelper.setDeviceConnected(session, false)
                session.autoReconnect = false
                session.close()
            }
            sessions = []
        }

        function keep(session) {
            verify(session, TestHelper.lastError)
            sessions.push(session)
            return session
        }

        // A test page's session with a telemetry of the bar's test type.
        function barSession(app) {
            const session = keep(TestHelper.addSession("Bar test", "TestTabPlain.qml"))
            verify(TestHelper.addTelemetry(session, {type: "bartest", app: app || ""}), TestHelper.lastError)
            verify(TestHelper.setCaptureLength(session.telemetry, 300), TestHelper.lastError)
            // Task names go to the log at verbosity 4.
            session.log.verbosity = 4
            return session
        }

        // The bar of a "bartest" session once every item has loaded or
        // failed: the missing file and the one that does not compile give
        // one engine warning each.
        function makeBar(session, properties) {
            ignoreWarning(/TestStatusMissing\.qml.*No such file or directory/)
            ignoreWarning(/TestStatusBroken\.qml:\d+:\d+: NoSuchStatusType is not a type/)
            const bar = createTemporaryObject(barComponent, stage, Object.assign({"session": session},
                                                                              properties || {}))
            verify(bar !== null)
            settle(bar)
            return bar
        }

        function settle(bar) {
            tryVerify(() => {
                          for (let i = 0; i < bar.statusItems.count; ++i) {
                              const status = bar.statusItems.itemAt(i).status
                              if (status !== Loader.Ready && status !== Loader.Error)
                                  return false
                          }
                          return bar.statusItems.count > 0
                      }, 5000, "the status items did not load")
            verify(waitForItemPolished(layout(bar)))
        }

        function layout(bar) {
            return bar.contentItem.children[0]
        }

        // The layout rounds positions to whole pixels.
        function near(actual, expected, what) {
            fuzzyCompare(actual, expected, 1, what)
        }

        function loader(bar, row) {
            return bar.statusItems.itemAt(row)
        }

        function quickButton(bar, text) {
            for (let i = 0; i < bar.quickCommands.count; ++i) {
                const button = bar.quickCommands.itemAt(i)
                if (button.text === text)
                    return button
            }
            fail("no quick command " + text)
        }

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function logRows(session, text) {
            return TestHelper.sessionLogRows(session).filter(row => row.text === text)
        }

        // ---- the pane ----

        function test_thePane() {
            const bar = makeBar(barSession())
            compare(bar.implicitHeight, Theme.em(2))
            compare(bar.padding, 0)
            compare(bar.font.family, Theme.font.family)
            compare(bar.font.pointSize, Theme.font.pointSize)
            compare(bar.Universal.foreground, Qt.color("white"))
            // The items take the bar's foreground and font.
            const plain = loader(bar, plainRow).item
            compare(plain.contentItem.color, Qt.color("white"))
            compare(plain.font.family, Theme.font.family)
            compare(plain.height, bar.height)
        }

        function test_theColourFollowsTheConnection() {
            const session = barSession()
            const bar = makeBar(session)
            const cobalt = Universal.color(Universal.Cobalt)
            compare(bar.background.color, Qt.color("#324F8C"))
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            compare(bar.background.color, cobalt)
            verify(TestHelper.setDeviceConnected(session, false), TestHelper.lastError)
            compare(bar.background.color, Qt.color("#324F8C"))
        }

        // ---- status items ----

        function test_itemsStandInRowOrder() {
            const bar = makeBar(barSession())
            compare(bar.statusItems.count, rowFiles.length)
            for (let row = 0; row < rowFiles.length; ++row)
                compare(loader(bar, row).toolQml, rowFiles[row])
            compare(loader(bar, missingRow).status, Loader.Error)
            compare(loader(bar, brokenRow).status, Loader.Error)
            compare(loader(bar, missingRow).item, null)
            compare(loader(bar, brokenRow).item, null)
            compare(loader(bar, sizeRow).item.session, bar.session)
            compare(loader(bar, plainRow).item.text, "Plain")
            compare(loader(bar, requestRow).item.text, "Event log")

            // Left to right: the console button, then the items shown, each
            // as wide as it wants to be; missing, broken and hidden ones
            // take nothing.
            const widths = [loader(bar, sizeRow).item.implicitWidth, loader(bar, plainRow).item.implicitWidth,
                            0, 0, 0, loader(bar, requestRow).item.implicitWidth]
            let x = bar.consoleButton.x + bar.consoleButton.width
            compare(bar.consoleButton.x, 0)
            for (let row = 0; row < rowFiles.length; ++row) {
                near(loader(bar, row).x, x, rowFiles[row])
                near(loader(bar, row).width, widths[row], rowFiles[row])
                x = loader(bar, row).x + loader(bar, row).width
            }
            verify(widths[sizeRow] > 0 && widths[plainRow] > 0 && widths[requestRow] > 0)
            // The quick commands follow.
            near(quickButton(bar, "Ping").x, x)
        }

        function test_aHiddenItemTakesItsWidthAsSoonAsItShows() {
            const bar = makeBar(barSession())
            const hidden = loader(bar, hiddenRow)
            const request = loader(bar, requestRow)
            const before = request.x
            compare(hidden.width, 0)
            hidden.item.shown = true
            verify(waitForItemPolished(layout(bar)))
            verify(hidden.item.implicitWidth > 0)
            near(hidden.width, hidden.item.implicitWidth)
            near(request.x, before + hidden.width)
            // A new implicit width resizes its place.
            const plain = loader(bar, plainRow)
            plain.item.label = "A much longer text than before"
            verify(waitForItemPolished(layout(bar)))
            near(plain.width, plain.item.implicitWidth)
            verify(plain.width > plain.item.implicitWidth / 2)
            near(hidden.x, plain.x + plain.width)
            hidden.item.shown = false
            verify(waitForItemPolished(layout(bar)))
            compare(hidden.width, 0)
            near(request.x, hidden.x)
        }

        SignalSpy {
            id: requestedSpy

            signalName: "requestedTool"
        }

        function test_aRequestIsRelayedOnce() {
            const bar = makeBar(barSession())
            requestedSpy.clear()
            requestedSpy.target = bar
            const request = loader(bar, requestRow).item
            mouseClick(request)
            compare(requestedSpy.count, 1)
            compare(requestedSpy.signalArguments[0][0], "tools.eventlog")
            // An item without the signal: clicking it asks for nothing.
            mouseClick(loader(bar, plainRow).item)
            compare(requestedSpy.count, 1)
            requestedSpy.target = null
        }

        property var destroyed: []

        function noteDestruction(item) {
            const text = item.text
            item.Component.destruction.connect(() => destroyed.push(text))
        }

        function test_keptRowsKeepTheirItems() {
            const session = barSession()
            const bar = makeBar(session)
            const plain = loader(bar, plainRow).item
            const request = loader(bar, requestRow).item
            destroyed = []
            noteDestruction(plain)
            noteDestruction(request)
            // The record changes; the rows stay, one under another file name.
            verify(TestHelper.addTelemetry(session, {type: "bartest", app: "renamed"}), TestHelper.lastError)
            compare(session.deviceInfo.app, "renamed")
            compare(bar.statusItems.count, rowFiles.length)
            compare(loader(bar, plainRow).toolQml, "TestStatusHidden.qml")
            compare(loader(bar, plainRow).item, plain)
            compare(plain.text, "Plain")
            compare(loader(bar, requestRow).item, request)
            // Rows that go take their items along.
            verify(TestHelper.addTelemetry(session, {type: "devtest"}), TestHelper.lastError)
            compare(bar.statusItems.count, 1)
            compare(loader(bar, sizeRow).toolQml, "TelemetrySize.qml")
            tryVerify(() => destroyed.indexOf("Plain") >= 0, 5000, "the item was not destroyed")
            compare(destroyed.indexOf("Event log") >= 0, true)
        }

        // ---- the console button ----

        function test_theConsoleButton_data() {
            return [
                {tag: "closed", open: false, icon: "tray-up", tip: "Click to open console window (Ctrl+`)"},
                {tag: "open", open: true, icon: "tray-down", tip: "Click to close console window (Ctrl+`)"},
            ]
        }

        SignalSpy {
            id: toggleSpy

            signalName: "toggleConsole"
        }

        function test_theConsoleButton(data) {
            const bar = makeBar(barSession(), {consoleEnabled: true, consoleOpen: data.open})
            const button = bar.consoleButton
            toggleSpy.clear()
            toggleSpy.target = bar
            compare(button.enabled, true)
            compare(button.opacity, 1)
            compare(button.display, AbstractButton.IconOnly)
            compare(button.text, "")
            compare(button.height, bar.height)
            compare(button.icon.name, data.icon)
            compare(button.ToolTip.text, data.tip)
            compare(button.Accessible.name, data.tip)
            compare(button.state, data.open ? "consoleOpen" : "")
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => testCase.ToolTip.toolTip.visible && testCase.ToolTip.toolTip.text === data.tip)
            mouseClick(button)
            compare(toggleSpy.count, 1)
            // The host decides.
            compare(bar.consoleOpen, data.open)
            bar.consoleOpen = !data.open
            compare(button.icon.name, data.open ? "tray-up" : "tray-down")
            toggleSpy.target = null
        }

        function test_aDisabledConsoleButtonKeepsItsPlace() {
            const bar = makeBar(barSession(), {consoleEnabled: true})
            const button = bar.consoleButton
            const width = button.width
            const first = loader(bar, sizeRow).x
            verify(width > 0)
            toggleSpy.clear()
            toggleSpy.target = bar
            bar.consoleEnabled = false
            compare(button.enabled, false)
            compare(button.opacity, 0)
            verify(waitForItemPolished(layout(bar)))
            compare(button.width, width)
            compare(loader(bar, sizeRow).x, first)
            mouseMove(button, button.width / 2, button.height / 2)
            ToolTipChecks.checkNeverShows(testCase, testCase.ToolTip.toolTip, 0)
            mouseClick(button)
            compare(toggleSpy.count, 0)
            toggleSpy.target = null
        }

        // ---- quick commands ----

        function test_quickCommandRows() {
            const session = barSession()
            const bar = makeBar(session)
            // The entry that is no map gives no row.
            compare(bar.quickCommands.count, 4)
            const online = quickButton(bar, "Online")
            const hiddenWidth = layout(bar).implicitWidth
            compare(online.visible, false)
            for (const text of ["Ping", "Say \"it's\"", "Nothing"]) {
                const button = quickButton(bar, text)
                compare(button.visible, true, text)
                compare(button.enabled, true, text)
                compare(button.height, bar.height, text)
                compare(button.icon.name, "", text)
                verify(button.width > 0, text)
            }
            // A row that needs a connection shows with it, at the end.
            const last = quickButton(bar, "Nothing")
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            compare(online.visible, true)
            verify(waitForItemPolished(layout(bar)))
            near(online.width, online.implicitWidth)
            near(online.x, last.x + last.width)
            fuzzyCompare(layout(bar).implicitWidth, hiddenWidth + online.implicitWidth, 1)
            verify(TestHelper.setDeviceConnected(session, false), TestHelper.lastError)
            compare(online.visible, false)
            verify(waitForItemPolished(layout(bar)))
            compare(layout(bar).implicitWidth, hiddenWidth)
        }

        function test_aClickStartsOneTask_data() {
            return [
                {tag: "plain", text: "Ping", call: "quick.ping()"},
                // The text goes into the task name as it is.
                {tag: "quotes", text: "Say \"it's\"", call: "quick.quoted()"},
            ]
        }

        function test_aClickStartsOneTask(data) {
            const session = barSession()
            const bar = makeBar(session)
            const button = quickButton(bar, data.text)
            mouseClick(button)
            tryVerify(() => calls(session).length > 0 && button.enabled, 10000, "the task did not run")
            compare(calls(session), [data.call])
            const named = logRows(session, "Button('" + data.text + "')")
            compare(named.length, 1)
            compare(named[0].attributes, 0x10000004)
        }

        function test_anEmptyScriptStartsNothing() {
            const session = barSession()
            const bar = makeBar(session)
            const button = quickButton(bar, "Nothing")
            mouseClick(button)
            compare(button.enabled, true)
            compare(logRows(session, "Button('Nothing')"), [])
            // Still usable.
            mouseClick(quickButton(bar, "Ping"))
            tryVerify(() => calls(session).length > 0, 10000, "the task did not run")
            compare(calls(session), ["quick.ping()"])
        }

        function test_aRunningCommandKeepsTheOthersUsable() {
            const session = barSession()
            TestHelper.setSessionVar(session, "standin.delayMs", 1500)
            const bar = makeBar(session)
            const ping = quickButton(bar, "Ping")
            const quoted = quickButton(bar, "Say \"it's\"")
            mouseClick(ping)
            // Greyed until its task has started.
            compare(ping.enabled, false)
            compare(quoted.enabled, true)
            mouseClick(quoted)
            compare(quoted.enabled, false)
            // Running, each says so and takes a click, to abort it.
            tryVerify(() => ping.enabled && ping.Accessible.description === "Ping is running: click to abort it",
                      10000, "no running Ping")
            compare(ping.icon.name, "cancel")
            tryVerify(() => ping.Accessible.description === "" && quoted.Accessible.description === ""
                      && ping.enabled && quoted.enabled, 20000, "the tasks did not end")
            compare(ping.icon.name, "")
            // Both ran; their print lines, since the two may write the
            // stand-in's call list at the same moment.
            compare(logRows(session, "standin: quick.ping()").length, 1)
            compare(logRows(session, "standin: quick.quoted()").length, 1)
            compare(logRows(session, "Button('Ping')").length, 1)
        }

        function test_aFailedCommandShowsOnItsButtonUntilClickedAgain() {
            const session = barSession()
            TestHelper.setSessionVar(session, "standin.fail", "ping")
            const bar = makeBar(session)
            const ping = quickButton(bar, "Ping")
            // The session log shows the error with its traceback.
            TestHelper.expectWarnings(/^Session\[Bar test\] Log: /)
            mouseClick(ping)
            tryVerify(() => ping.Accessible.description.startsWith("Ping failed: "), 10000, "no failure shown")
            compare(ping.Accessible.description, "Ping failed: standin: quick.ping failed as asked")
            compare(ping.icon.name, "warning2")
            compare(ping.enabled, true)
            compare(ping.ToolTip.text, ping.Accessible.description)
            TestHelper.setSessionVar(session, "standin.fail", "")
            mouseClick(ping)
            compare(ping.Accessible.description, "")
            tryVerify(() => calls(session).length === 2, 10000, "the task did not run again")
            // The call is counted as the task runs: it ends, and the button
            // shows neither the failure nor a run.
            tryVerify(() => ping.enabled && ping.Accessible.description === "", 10000, "the task did not end")
            compare(ping.icon.name, "")
        }

        function test_quickCommandToolTips() {
            const bar = makeBar(barSession())
            const ping = quickButton(bar, "Ping")
            mouseMove(ping, 3, 3)
            ToolTipChecks.checkShows(testCase, testCase.ToolTip.toolTip, "Ping the stand-in", Date.now(), 1000, 5000)
            const nothing = quickButton(bar, "Nothing")
            mouseMove(nothing, 3, 3)
            ToolTipChecks.checkNeverShows(testCase, testCase.ToolTip.toolTip, 1000)
        }

        // ---- a device session: connection and file writes ----

        function test_aDeviceSessionsConnectionAndFileWrite() {
            const folder = TestHelper.homeFolder + "/bar-data"
            TestHelper.setSetting("app.saveFolder", folder)
            const session = keep(TestHelper.scriptedSession({}))
            tryCompare(session.device, "isConnected", true, 10000)
            tryVerify(() => session.telemetry !== null)
            const bar = createTemporaryObject(barComponent, stage, {"session": session})
            const cobalt = Universal.color(Universal.Cobalt)
            compare(bar.background.color, cobalt)
            compare(bar.progressBar.visible, false)

            session.saveTelemetry()
            compare(session.fileIsWriting, true)
            compare(bar.progressBar.visible, true)
            compare(bar.progressBar.from, 0)
            compare(bar.progressBar.to, 1)
            compare(bar.progressBar.value, session.fileProgress)
            compare(bar.progressBar.Universal.accent, Qt.color("white"))
            tryCompare(session, "fileIsWriting", false, 10000)
            compare(bar.progressBar.visible, false)
            verify(session.telemetry.path.indexOf(folder + "/") === 0, session.telemetry.path)

            session.autoReconnect = false
            verify(session.device.disconnectPort())
            tryCompare(session.device, "isConnected", false, 10000)
            compare(bar.background.color, Qt.color("#324F8C"))
            verify(session.reconnectPort())
            tryCompare(session.device, "isConnected", true, 10000)
            compare(bar.background.color, cobalt)
            TestHelper.setSetting("app.saveFolder", null)
        }
    }
}
