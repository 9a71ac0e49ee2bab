import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest
import "../statusbar/StatusItemTests.js" as Items

// The session columns of an overview row: the authentication mode, the
// chosen parameter's value, the poll rate and the telemetry file, each made
// from its file with the session alone, as a row makes it.
Item {
    id: root

    width: 800
    height: 100

    Pane {
        id: stage

        anchors.fill: parent
        padding: 0
        font: Theme.font
    }

    TestCase {
        id: testCase

        name: "OverviewSessionColumns"
        when: windowShown

        property var sessions: []

        function init() {
            mouseMove(root, root.width - 1, root.height - 1)
            TestHelper.clearDesktopRecords()
        }

        function cleanup() {
            Items.closeAll(TestHelper, sessions)
            sessions = []
            TestHelper.setSetting("app.saveFolder", null)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        function keep(session) {
            verify(session, TestHelper.lastError)
            sessions.push(session)
            return session
        }

        function unit(record, parameters) {
            return keep(Items.connectedSession(testCase, TestHelper, record, parameters))
        }

        function column(file, session) {
            const component = Qt.createComponent("qrc:/qml/overview/" + file)
            compare(component.status, Component.Ready, component.errorString())
            const item = createTemporaryObject(component, stage.contentItem, {"session": session, "height": 30})
            verify(item !== null)
            return item
        }

        // ---- authentication mode ----

        function test_authMode_data() {
            return [
                {tag: "Factory", mode: "Factory", icon: "factory"},
                {tag: "Customer", mode: "Customer", icon: "customer"},
                {tag: "upper case", mode: "FACTORY", icon: "factory"},
                {tag: "another mode", mode: "Extended", icon: ""},
            ]
        }

        function test_authMode(data) {
            const item = column("OverviewAuth.qml", unit({"type": "nimb", "authMode": data.mode}, {}))
            compare(item.visible, true)
            compare(item.text, "")
            compare(item.icon.name, data.icon)
            compare(item.ToolTip.text, data.mode + " Mode")
            compare(item.Accessible.name, data.mode + " Mode")
            verify(item.implicitWidth > 0)
        }

        function test_authModeHidden() {
            const empty = column("OverviewAuth.qml", unit({"type": "nimb", "authMode": ""}, {}))
            compare(empty.visible, false)
            const session = unit({"type": "nimb", "authMode": "Factory"}, {})
            const item = column("OverviewAuth.qml", session)
            compare(item.visible, true)
            verify(TestHelper.setDeviceConnected(session, false), TestHelper.lastError)
            compare(item.visible, false)
            compare(column("OverviewAuth.qml", null).visible, false)
        }

        // ---- the chosen parameter ----

        SignalSpy {
            id: menuSpy

            signalName: "aboutToShow"
        }

        function rightClick(item) {
            mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton)
        }

        function menuTexts(item) {
            return Items.menuTexts(item.menu)
        }

        function test_aRightClickWithoutParametersOpensNothing() {
            const item = column("OverviewParameter.qml", unit({"type": "devtest"}, {}))
            menuSpy.target = item.menu
            menuSpy.clear()
            rightClick(item)
            compare(menuSpy.count, 0)
            compare(item.value.visible, false)
            compare(item.ToolTip.text, "Right-click to monitor a parameter")
            menuSpy.target = null
        }

        function test_theMenuListsEveryParameterAndAChoiceShowsIt() {
            const session = unit({"type": "devtest"}, {"Zeta": 1, "Alpha": 2.5, "Mode": 3})
            const item = column("OverviewParameter.qml", session)
            compare(item.implicitWidth, Theme.em(6.5))
            compare(item.implicitHeight, Theme.em(2))
            compare(item.ToolTip.delay, 0)
            compare(item.ToolTip.timeout, 5000)
            // Nothing made before the menu is about to show.
            compare(menuTexts(item), [])
            menuSpy.target = item.menu
            menuSpy.clear()
            // The offscreen platform's menu window cannot take the keyboard.
            TestHelper.expectWarnings(/^This plugin does not support/)
            rightClick(item)
            tryCompare(menuSpy, "count", 1)
            item.menu.close()
            // In the order of the parameters' ids, as they were added.
            compare(menuTexts(item), ["Zeta", "Alpha", "Mode"])
            item.menu.items[1].triggered()
            compare(TestHelper.sessionVar(session, "overviewParameter"), "Alpha")
            compare(item.proxy.parameter, TestHelper.parameter(session.telemetry, "Alpha"))
            compare(item.value.visible, true)
            compare(item.value.parameter, item.proxy.parameter)
            compare(item.ToolTip.text, "Alpha")
            // The items go after a choice and come back with the next showing.
            tryCompare(item.menu.items, "length", 0)
            item.menu.aboutToShow()
            compare(menuTexts(item), ["Zeta", "Alpha", "Mode"])
            menuSpy.target = null
        }

        function test_aParameterColumnWithoutSessionOrTelemetry() {
            const none = column("OverviewParameter.qml", null)
            const bare = keep(TestHelper.addSession("Column test", "TestTabPlain.qml"))
            for (const item of [none, column("OverviewParameter.qml", bare)]) {
                menuSpy.target = item.menu
                menuSpy.clear()
                rightClick(item)
                compare(menuSpy.count, 0)
                compare(item.proxy.parameter, null)
                compare(item.value.visible, false)
                compare(item.ToolTip.text, "Right-click to monitor a parameter")
            }
            menuSpy.target = null
        }

        function test_aLuaTaskChoosesTheParameter() {
            const session = unit({"type": "devtest"}, {"Freq": 10, "Level": 3})
            const item = column("OverviewParameter.qml", session)
            verify(session.luaAPI.runLua("Session().vars.overviewParameter='Level';") > 0)
            tryCompare(item.ToolTip, "text", "Level", 10000)
            compare(item.proxy.parameter, TestHelper.parameter(session.telemetry, "Level"))
            compare(item.value.visible, true)
            // A name no parameter has: nothing shown, the hint again.
            TestHelper.setSessionVar(session, "overviewParameter", "Missing")
            compare(item.proxy.parameter, null)
            compare(item.value.visible, false)
            compare(item.ToolTip.text, "Right-click to monitor a parameter")
        }

        function test_aNewTelemetryRebindsTheValue() {
            const session = unit({"type": "devtest"}, {"Freq": 10})
            TestHelper.setSessionVar(session, "overviewParameter", "Freq")
            const item = column("OverviewParameter.qml", session)
            const first = item.proxy.parameter
            verify(first !== null)
            compare(item.value.parameter, first)
            verify(TestHelper.addTelemetry(session, {"type": "devtest"}), TestHelper.lastError)
            compare(item.proxy.parameter, null)
            compare(item.value.visible, false)
            compare(item.parameters.rowCount(), 0)
            const again = Items.addValue(testCase, TestHelper, session.telemetry, "Freq", 20)
            compare(item.proxy.parameter, again)
            compare(item.value.parameter, again)
            compare(item.value.visible, true)
            compare(item.parameters.rowCount(), 1)
        }

        // ---- the poll rate ----

        function test_thePollRateIsGreyedWhileBlocked() {
            const session = keep(TestHelper.scriptedSession({}))
            tryCompare(session.device, "isConnected", true, 10000)
            const item = column("OverviewPollInterval.qml", session)
            compare(item.implicitWidth, Theme.em(8.5))
            compare(item.enabled, true)
            verify(TestHelper.startScriptedOperation(session, "Blocking", true, [0.5], true), TestHelper.lastError)
            tryCompare(session.device, "blocked", true, 10000)
            compare(item.enabled, false)
            TestHelper.releaseScript()
            tryCompare(session.device, "blocked", false, 10000)
            compare(item.enabled, true)
            compare(column("OverviewPollInterval.qml", null).enabled, false)
        }

        // ---- the telemetry file ----

        function cursorOf(item) {
            const hover = findChild(item, "cursor")
            verify(hover !== null, "no hover handler")
            return hover.cursorShape
        }

        function test_captureTimes_data() {
            return [
                {tag: "five minutes", seconds: 300, text: "05m"},
                {tag: "an hour and a minute", seconds: 3661, text: "1h 01m"},
                {tag: "a day and more", seconds: 90000, text: "25h 00m"},
            ]
        }

        function test_captureTimes(data) {
            const session = unit({"type": "devtest"}, {})
            verify(TestHelper.setCaptureLength(session.telemetry, data.seconds), TestHelper.lastError)
            const item = column("OverviewTelemetrySize.qml", session)
            compare(item.visible, true)
            compare(item.telemetrySaved, false)
            compare(item.opacity, 0.5)
            compare(item.text, "")
            compare(item.icon.name, "save")
            compare(item.implicitHeight, item.implicitWidth)
            compare(item.ToolTip.text, "Capture time: " + data.text + "\nClick to save telemetry to disk")
            compare(cursorOf(item), Qt.ArrowCursor)
        }

        function test_aClickSavesThenShowsTheFile() {
            const folder = TestHelper.homeFolder + "/overview-data"
            TestHelper.setSetting("app.saveFolder", folder)
            const session = keep(TestHelper.scriptedSession({}))
            tryCompare(session.device, "isConnected", true, 10000)
            tryVerify(() => session.telemetry !== null, 10000)
            const item = column("OverviewTelemetrySize.qml", session)
            compare(item.opacity, 0.5)

            mouseClick(item)
            const path = session.telemetry.path
            verify(path.indexOf(folder + "/") === 0, path)
            compare(item.telemetrySaved, true)
            compare(item.opacity, 1)
            compare(cursorOf(item), Qt.PointingHandCursor)
            tryCompare(session, "fileIsWriting", false, 10000)
            tryVerify(() => session.fileSize > 0, 10000, "the journal was not measured")
            compare(item.fileSizeText, StatusFormat.formatBytes(session.fileSize, 3))
            compare(item.ToolTip.text, "Capture time: " + StatusFormat.formatDuration(session.telemetry.captureLength)
                    + " (" + item.fileSizeText + ")\n" + path)
            compare(TestHelper.fileBrowserCalls(), [])

            // Now a click shows the file and saves nothing more.
            mouseClick(item)
            compare(TestHelper.fileBrowserCalls(), [{"path": path, "selectItem": true}])
            compare(session.telemetry.path, path)
        }

        // A telemetry file of 1025 bytes: a short table and blank lines.
        function test_theSizeOfAnOpenedFile() {
            const path = TestHelper.homeFolder + "/size-1025.csv"
            const table = "Freq,Temp\n1.5,20\n1.6,21\n"
            verify(TestHelper.writeTextFile(path, table + "\n".repeat(1025 - table.length)), TestHelper.lastError)
            const session = keep(TestHelper.openFileSession(path))
            tryVerify(() => !session.fileIsOpening && session.telemetry !== null, 10000)
            compare(session.fileSize, 1025)
            const item = column("OverviewTelemetrySize.qml", session)
            compare(item.telemetrySaved, true)
            compare(item.fileSizeText, "1.001 KB")
            compare(item.ToolTip.text, "Capture time: " + item.timeText + " (1.001 KB)\n" + session.telemetry.path)
        }

        function test_noSessionOrTelemetry() {
            const none = column("OverviewTelemetrySize.qml", null)
            compare(none.telemetrySaved, false)
            compare(none.ToolTip.text, "Capture time: 00m\nClick to save telemetry to disk")
            const bare = keep(TestHelper.addSession("Column test", "TestTabPlain.qml"))
            const item = column("OverviewTelemetrySize.qml", bare)
            // Nothing to save: a click does nothing.
            mouseClick(item)
            compare(bare.telemetry, null)
            compare(TestHelper.fileBrowserCalls(), [])
        }
    }
}
