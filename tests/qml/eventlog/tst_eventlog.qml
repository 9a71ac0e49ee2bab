import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The event-log tools of the Tarn and the Tessel3 units: when they refresh,
// the calls their buttons and the export dialog make into the device test
// pack's stand-in module "tools.eventlog" (recorded in the session variable
// "standin.calls"), the log view, and what each family changes.
Item {
    id: root

    width: 1000
    height: 700

    Item {
        id: stage

        anchors.fill: parent
    }

    Component {
        id: tarnComponent

        TarnLogTool {
            anchors.fill: parent
        }
    }

    Component {
        id: tessel3Component

        Tessel3LogTool {
            anchors.fill: parent
        }
    }

    PathSupport {
        id: paths
    }

    TestCase {
        id: testCase

        name: "EventLogTools"
        when: windowShown

        readonly property var families: [{tag: "Tarn", component: tarnComponent, type: "Tarn"},
            {tag: "Tessel3", component: tessel3Component, type: "tessel3"}]
        readonly property var buttonNames: ["refreshButton", "clearButton", "saveButton", "exportButton"]

        function init() {
            TestHelper.setSetting("app.saveFolder", null)
        }

        // The sessions reported connected; they report otherwise before
        // they close.
        property var connectedSessions: []

        function cleanup() {
            TestHelper.finishIncubation()
            for (const session of connectedSessions)
                TestHelper.setDeviceConnected(session, false)
            connectedSessions = []
        }

        // A connected session of the family's type, whose tasks find the
        // device test pack.
        function familySession(family, title) {
            const session = TestHelper.addSession(title || family.tag, "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            verify(TestHelper.addTelemetry(session, {type: family.type}), TestHelper.lastError)
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            connectedSessions.push(session)
            return session
        }

        function disconnect(session) {
            TestHelper.setDeviceConnected(session, false)
        }

        function make(family, session, active) {
            const tool = createTemporaryObject(family.component, stage, {"session": session, "activeTool": active})
            verify(tool, "the tool was not created")
            return tool
        }

        function child(tool, name) {
            const item = findChild(tool, name)
            verify(item, "no " + name)
            return item
        }

        // Counts the tasks the tool starts from now on: each takes its task
        // from ready to busy as it starts.
        function startedSpy(tool) {
            const task = child(tool, "logTask")
            const counter = {count: 0}
            task.readyChanged.connect(() => {
                if (!task.ready && task.session)
                    ++counter.count
            })
            return counter
        }

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function clearCalls(session) {
            for (const name of ["standin.calls", "standin.fail", "standin.delayMs"])
                TestHelper.setSessionVar(session, name, null)
        }

        function waitReady(tool) {
            tryCompare(child(tool, "logTask"), "ready", true, 20000)
        }

        // A tool whose creation refresh has ended, with the record emptied.
        function idleTool(family, session) {
            const tool = make(family, session, true)
            waitReady(tool)
            clearCalls(session)
            return tool
        }

        // ---- when the tools refresh ----

        function test_creationRefreshes_data() {
            const rows = []
            for (const family of families) {
                rows.push({tag: family.tag + " selected", family: family, active: true})
                rows.push({tag: family.tag + " not selected", family: family, active: false})
            }
            return rows
        }

        function test_creationRefreshes(data) {
            const session = familySession(data.family)
            const tool = make(data.family, session, data.active)
            const spy = startedSpy(tool)
            // The task of the creation is under way before the spy listens.
            verify(!child(tool, "logTask").ready, "no task at creation")
            waitReady(tool)
            compare(calls(session), ["tools.eventlog.refreshEventLog()"])
            if (!data.active) {
                // The first activation finds a tool that was never left.
                tool.activeTool = true
                compare(spy.count, 1)
                waitReady(tool)
                compare(calls(session), ["tools.eventlog.refreshEventLog()", "tools.eventlog.refreshEventLog()"])
            }
            compare(child(tool, "logTextArea").text, TestHelper.sessionVar(session, "device.eventLog"))
            verify(child(tool, "logTextArea").text.indexOf("Power on") >= 0, "the stand-in's log is not shown")
            disconnect(session)
        }

        function test_comingBack_data() {
            const rows = []
            for (const family of families) {
                rows.push({tag: family.tag + " 299.99 s", family: family, awayMs: 299990, refreshes: false})
                rows.push({tag: family.tag + " 300.01 s", family: family, awayMs: 300010, refreshes: true})
            }
            return rows
        }

        function test_comingBack(data) {
            const session = familySession(data.family)
            const tool = idleTool(data.family, session)
            const spy = startedSpy(tool)
            const before = Date.now()
            tool.activeTool = false
            verify(tool.wentInactive >= before && tool.wentInactive <= Date.now(), "the moment of leaving")
            tool.wentInactive = Date.now() - data.awayMs
            tool.activeTool = true
            compare(spy.count, data.refreshes ? 1 : 0)
            waitReady(tool)
            compare(calls(session), data.refreshes ? ["tools.eventlog.refreshEventLog()"] : [])
            disconnect(session)
        }

        function test_comingBackWhileATaskIsPendingStartsNothing() {
            for (const family of families) {
                const session = familySession(family)
                const tool = idleTool(family, session)
                const spy = startedSpy(tool)
                TestHelper.setSessionVar(session, "standin.delayMs", 1000)
                tool.activeTool = false
                mouseClick(child(tool, "saveButton"))
                compare(spy.count, 1)
                tool.wentInactive = Date.now() - 600000
                tool.activeTool = true
                compare(spy.count, 1, family.tag)
                waitReady(tool)
                compare(spy.count, 1, family.tag + ": started later")
                compare(calls(session), ["tools.eventlog.saveEventLog()"])
                disconnect(session)
            }
        }

        // ---- the buttons ----

        function test_clearLogNeedsTheFullHold() {
            for (const family of families) {
                const session = familySession(family)
                const tool = idleTool(family, session)
                const spy = startedSpy(tool)
                const button = child(tool, "clearButton")
                compare(button.delay, 2000)
                compare(button.icon.name, "clean")
                // Let go three quarters of the way (1500 ms).
                mousePress(button)
                tryVerify(() => button.progress >= 0.75, 10000)
                mouseRelease(button)
                verify(button.progress < 1, "the hold was complete")
                tryCompare(button, "progress", 0, 10000)
                compare(spy.count, 0, family.tag + ": an early release cleared")
                // Held to the end.
                mousePress(button)
                tryVerify(() => spy.count === 1, 10000, "the full hold started nothing")
                mouseRelease(button)
                waitReady(tool)
                compare(spy.count, 1)
                compare(calls(session), ["tools.eventlog.clearEventLog()"])
                disconnect(session)
            }
        }

        function test_saveOpensTheConsoleFirst() {
            for (const family of families) {
                const session = familySession(family)
                const tool = idleTool(family, session)
                const order = []
                const recordConsole = () => order.push("console")
                const task = child(tool, "logTask")
                const recordStart = () => order.push(task.ready ? "ready" : "started")
                tool.openConsole.connect(recordConsole)
                task.readyChanged.connect(recordStart)
                mouseClick(child(tool, "saveButton"))
                tool.openConsole.disconnect(recordConsole)
                task.readyChanged.disconnect(recordStart)
                compare(order, ["console", "started"], family.tag)
                waitReady(tool)
                compare(calls(session), ["tools.eventlog.saveEventLog()"])
                disconnect(session)
            }
        }

        function test_tooltips() {
            const tooltips = {
                "refreshButton": "Refresh log entries displayed below",
                "saveButton": "Save log entries to Oscillarium telemetry file",
                "exportButton": "Export log entries as a text document"
            }
            const clear = {"Tarn": "Clear all Tarn log entries", "Tessel3": "Clear all log entries"}
            for (const family of families) {
                const session = familySession(family)
                const tool = idleTool(family, session)
                for (const name in tooltips)
                    compare(child(tool, name).ToolTip.text, tooltips[name], name)
                compare(child(tool, "clearButton").ToolTip.text, clear[family.tag])
                disconnect(session)
            }
        }

        // ---- export ----

        function openDialog(tool) {
            const dialog = child(tool, "exportDialog")
            mouseClick(child(tool, "exportButton"))
            tryCompare(dialog, "visible", true)
            return dialog
        }

        // The user's answer, typed into the dialog's name field.
        function choose(dialog, path) {
            verify(TestHelper.typeIntoSaveDialog(path), TestHelper.lastError)
            compare(dialog.visible, false)
        }

        function test_exportTakesThePathAsChosen_data() {
            return families
        }

        function test_exportTakesThePathAsChosen(data) {
            const session = familySession(data)
            const tool = idleTool(data, session)
            const home = TestHelper.homeFolder
            const dataFolder = home + "/data " + data.tag
            verify(TestHelper.makeFolder(dataFolder))
            TestHelper.setSetting("app.saveFolder", dataFolder)

            const dialog = openDialog(tool)
            compare(dialog.title, "Export Log File...")
            compare(dialog.nameFilters, ["Text Documents (*.txt)", "All Files (*)"])
            compare(dialog.currentFolder, paths.urlFromPath(dataFolder))
            const shown = TestHelper.shownSaveDialog()
            compare(shown.title, "Export Log File...")
            compare(shown.folder, dataFolder)

            // Cancelled: nothing.
            const spy = startedSpy(tool)
            verify(TestHelper.cancelSaveDialog(), TestHelper.lastError)
            compare(dialog.visible, false)
            compare(spy.count, 0)
            compare(dialog.currentFolder, paths.urlFromPath(dataFolder))

            // Blanks and letters beyond ASCII; a name without a suffix
            // takes the filter's.
            const folder = home + "/Ereignis Prüfung " + data.tag
            verify(TestHelper.makeFolder(folder))
            const typed = folder + "/Journal Été"
            const path = typed + ".txt"
            openDialog(tool)
            choose(dialog, typed)
            compare(spy.count, 1)
            waitReady(tool)
            compare(calls(session), ["tools.eventlog.exportEventLog(\"" + path + "\")"])
            verify(TestHelper.fileExists(path), "the stand-in wrote no file")
            verify(TestHelper.readTextFile(path).indexOf("Oscillator locked") >= 0)
            verify(!TestHelper.fileExists(typed))

            // The next dialog opens where the last export went, whatever
            // the data folder becomes.
            TestHelper.setSetting("app.saveFolder", home)
            compare(paths.dataFolder, home)
            openDialog(tool)
            compare(dialog.currentFolder, paths.urlFromPath(folder))
            compare(TestHelper.shownSaveDialog().folder, folder)
            verify(TestHelper.cancelSaveDialog(), TestHelper.lastError)
            disconnect(session)
        }

        function test_theDialogFollowsTheDataFolderUntilTheFirstExport() {
            const session = familySession(families[0])
            const tool = idleTool(families[0], session)
            const dialog = child(tool, "exportDialog")
            const folder = TestHelper.homeFolder + "/moved"
            verify(TestHelper.makeFolder(folder))
            TestHelper.setSetting("app.saveFolder", folder)
            compare(dialog.currentFolder, paths.urlFromPath(folder))
            disconnect(session)
        }

        // ---- the log view ----

        function test_markupShowsAsText() {
            for (const family of families) {
                const session = familySession(family)
                const tool = idleTool(family, session)
                const area = child(tool, "logTextArea")
                const text = "<b>&amp;"
                TestHelper.setSessionVar(session, "device.eventLog", text)
                compare(area.text, text)
                compare(area.length, text.length)
                compare(area.getText(0, area.length), text)
                verify(area.readOnly)
                // Unset: empty, with no placeholder.
                TestHelper.setSessionVar(session, "device.eventLog", null)
                compare(area.text, "")
                compare(area.placeholderText, "")
                disconnect(session)
            }
        }

        function test_theScrollBarShowsForALongLog() {
            for (const family of families) {
                const session = familySession(family)
                const tool = idleTool(family, session)
                const area = child(tool, "logTextArea")
                const bar = child(tool, "scrollBar")
                const view = child(tool, "flickableViewer")
                compare(bar.policy, ScrollBar.AlwaysOff)
                compare(area.rightPadding, area.leftPadding)
                compare(area.rightInset, area.leftInset)
                const lines = []
                for (let i = 0; i < 200; ++i)
                    lines.push("60000 00:00:" + i + " Entry " + i)
                const fullText = lines.join("\n")
                TestHelper.setSessionVar(session, "device.eventLog", fullText)
                tryVerify(() => view.contentHeight > view.height, 5000)
                // However the view holds a long log, it gives back its lines.
                compare(area.text, fullText)
                area.selectAll()
                area.copy()
                compare(TestHelper.clipboardText(), fullText)
                area.deselect()
                compare(area.lineCount, lines.length)
                // The same log with CR LF line ends: the same lines.
                TestHelper.setSessionVar(session, "device.eventLog", lines.join("\r\n"))
                compare(area.text, fullText)
                compare(area.lineCount, lines.length)
                compare(bar.policy, ScrollBar.AlwaysOn)
                verify(bar.visible && bar.width > 0)
                compare(area.rightPadding, area.leftPadding + bar.width)
                compare(area.rightInset, area.leftInset + bar.width)
                verify(area.width - area.rightPadding <= view.width - bar.width, "the text runs under the bar")
                if (TestHelper.artifactsFolder !== "") {
                    waitForRendering(tool)
                    grabImage(stage).save(TestHelper.artifactsFolder + "/" + family.tag + "-long.png")
                }
                // Short again: the full width.
                TestHelper.setSessionVar(session, "device.eventLog", "one line")
                tryCompare(bar, "policy", ScrollBar.AlwaysOff)
                compare(area.rightPadding, area.leftPadding)
                // Out of the next family's picture.
                tool.visible = false
                disconnect(session)
            }
        }

        // ---- what the families change ----

        function test_aBlockedDevice() {
            // The scripted device's type has no pack: the creation refresh
            // fails with an error line, which the session log echoes.
            TestHelper.expectWarnings(/Module not found: tools\.eventlog|Log: (stack traceback:|\s)/)
            const scripted = TestHelper.scriptedSession({})
            verify(scripted, TestHelper.lastError)
            tryVerify(() => scripted.device.isConnected, 20000, "the scripted device did not connect")
            const tarn = make(families[0], scripted, true)
            const tessel3 = make(families[1], scripted, false)
            waitReady(tarn)
            waitReady(tessel3)
            verify(TestHelper.startScriptedOperation(scripted, "Upload", true, [0.5], true), TestHelper.lastError)
            tryVerify(() => scripted.device.blocked, 10000, "the operation did not block")
            verify(!tarn.enabled)
            for (const name of buttonNames.concat(["logTextArea"])) {
                verify(!child(tarn, name).enabled, "Tarn: " + name + " is enabled")
                verify(child(tessel3, name).enabled, "Tessel3: " + name + " is disabled")
            }
            verify(tessel3.enabled)
            TestHelper.releaseScript()
            tryVerify(() => tarn.enabled, 10000, "still disabled after the operation")
        }

        function test_tessel3WithoutAConnection() {
            const family = families[1]
            const session = familySession(family)
            const telemetry = session.telemetry
            const date = TestHelper.addParameter(telemetry, {name: "Date", type: "text", value: "2026-12-14"})
            verify(date, TestHelper.lastError)
            const tool = idleTool(family, session)
            const row = child(tool, "clockRow")
            const clock = child(tool, "clockText")
            verify(row.visible)
            compare(clock.text, "2026-12-14  UTC")
            for (const name of buttonNames.concat(["setClockButton"]))
                verify(child(tool, name).enabled, name)

            mouseClick(child(tool, "setClockButton"))
            waitReady(tool)
            compare(calls(session), ["tools.eventlog.setDateAndTime()"])

            const time = TestHelper.addParameter(telemetry, {name: "Time", type: "text", value: "12:34:56"})
            verify(time, TestHelper.lastError)
            tryCompare(clock, "text", "2026-12-14 12:34:56 UTC")

            TestHelper.setSessionVar(session, "device.eventLog", "kept")
            disconnect(session)
            verify(!row.visible)
            verify(!child(tool, "refreshButton").enabled)
            verify(!child(tool, "clearButton").enabled)
            verify(child(tool, "saveButton").enabled)
            verify(child(tool, "exportButton").enabled)
            compare(child(tool, "logTextArea").text, "kept")
        }

        function test_tarnNeedsNoConnection() {
            const family = families[0]
            const session = familySession(family)
            const tool = idleTool(family, session)
            disconnect(session)
            for (const name of buttonNames)
                verify(child(tool, name).enabled, name)
            verify(!child(tool, "clockRow").visible)
            // Refresh goes to the module even so.
            mouseClick(child(tool, "refreshButton"))
            waitReady(tool)
            compare(calls(session), ["tools.eventlog.refreshEventLog()"])
        }

        // ---- sessions ----

        function test_twoSessionsWorkApart() {
            for (const family of families) {
                const first = familySession(family, family.tag + " one")
                const second = familySession(family, family.tag + " two")
                // Side by side, so that each is clicked where it shows.
                const one = idleTool(family, first)
                const two = idleTool(family, second)
                for (const [tool, x] of [[one, 0], [two, root.width / 2]]) {
                    tool.anchors.fill = undefined
                    tool.x = x
                    tool.width = root.width / 2
                    tool.height = root.height
                }
                TestHelper.setSessionVar(first, "standin.delayMs", 1000)
                mouseClick(child(one, "saveButton"))
                verify(!child(one, "logTask").ready)
                for (const name of buttonNames) {
                    verify(!child(one, name).enabled, name + " of the busy tool")
                    verify(child(two, name).enabled, name + " of the other tool")
                }
                verify(child(one, "busyBar").opacity === 1 && child(two, "busyBar").opacity === 0)
                mouseClick(child(two, "refreshButton"))
                waitReady(two)
                waitReady(one)
                compare(calls(first), ["tools.eventlog.saveEventLog()"])
                compare(calls(second), ["tools.eventlog.refreshEventLog()"])
                disconnect(first)
                disconnect(second)
            }
        }

        function test_aMissingModuleLeavesTheText() {
            TestHelper.expectWarnings(/Module not found: tools\.eventlog|Log: (stack traceback:|\s)/)
            for (const family of families) {
                const session = TestHelper.addSession("No pack " + family.tag, "TestTabPlain.qml")
                verify(TestHelper.addTelemetry(session, {type: "nopack"}), TestHelper.lastError)
                verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
                connectedSessions.push(session)
                TestHelper.setSessionVar(session, "device.eventLog", "old entries")
                const tool = make(family, session, true)
                waitReady(tool)
                tryVerify(() => TestHelper.sessionLogRows(session).some(
                              row => row.error && row.text.indexOf("Module not found: tools.eventlog") >= 0),
                          20000, "no error line")
                for (const name of buttonNames)
                    verify(child(tool, name).enabled, name)
                compare(child(tool, "logTextArea").text, "old entries")
                disconnect(session)
            }
        }

        function test_aFailingCallFreesTheButtons() {
            TestHelper.expectWarnings(/standin: tools\.eventlog\.clearEventLog failed|Log: (stack traceback:|\s)/)
            const family = families[0]
            const session = familySession(family)
            const tool = idleTool(family, session)
            TestHelper.setSessionVar(session, "device.eventLog", "before")
            TestHelper.setSessionVar(session, "standin.fail", "clearEventLog")
            const spy = startedSpy(tool)
            const button = child(tool, "clearButton")
            mousePress(button)
            tryVerify(() => spy.count === 1, 10000, "the hold started nothing")
            mouseRelease(button)
            waitReady(tool)
            tryVerify(() => TestHelper.sessionLogRows(session).some(row => row.error && row.text.indexOf("failed as asked") >= 0),
                      20000, "no error line")
            for (const name of buttonNames)
                verify(child(tool, name).enabled, name)
            compare(child(tool, "logTextArea").text, "before")
            disconnect(session)
        }

        function test_withoutASessionNothingStarts() {
            for (const family of families) {
                const session = familySession(family)
                const tool = idleTool(family, session)
                const spy = startedSpy(tool)
                tool.session = null
                verify(!child(tool, "logTask").ready)
                for (const name of buttonNames)
                    verify(!child(tool, name).enabled, name)
                child(tool, "logTask").refresh()
                tool.activeTool = false
                tool.wentInactive = 0
                tool.activeTool = true
                compare(spy.count, 0)
                compare(child(tool, "logTextArea").text, "")
                disconnect(session)
            }
        }
    }
}
