import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest
import "../statusbar/StatusItemTests.js" as Items

// The family status columns of an overview row, from the values a unit
// reports. The device test pack describes bits 1, 5 and 12 of a "nimb"'s
// Alarm and bits 0, 2 and 16 of an "orle"'s Alarms; a "nimbb" has no
// descriptions of its bits.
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

        name: "OverviewFamilyColumns"
        when: windowShown

        property var sessions: []

        function cleanup() {
            Items.closeAll(TestHelper, sessions)
            sessions = []
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        function unit(type, parameters) {
            const session = Items.connectedSession(testCase, TestHelper, {"type": type}, parameters)
            sessions.push(session)
            return session
        }

        function column(file, session) {
            const component = Qt.createComponent("qrc:/qml/overview/" + file)
            compare(component.status, Component.Ready, component.errorString())
            const item = createTemporaryObject(component, stage.contentItem, {"session": session, "height": 30})
            verify(item !== null)
            return item
        }

        // The icon colour of a column that shows no alarm.
        function plainIconColor() {
            return column("OverviewAlarmsNimbOrle.qml", unit("nimb", {"Alarm": 0})).icon.color
        }

        // ---- alarms ----

        function test_alarms_data() {
            return [
                {tag: "Nimb none", type: "nimb", name: "Alarm", value: 0, text: "", tip: "No active alarms",
                 red: false, rows: []},
                // Bit 3 of a Nimb is a warning: counted and listed, not red.
                {tag: "Nimb warning", type: "nimb", name: "Alarm", value: 8, text: "1", tip: "Warning alarms",
                 red: false, rows: ["[3] "]},
                {tag: "Nimb fault", type: "nimb", name: "Alarm", value: 9, text: "2", tip: "Fault alarms", red: true,
                 rows: ["[0] ", "[3] "]},
                {tag: "Nimb described", type: "nimb", name: "Alarm", value: 34, text: "2", tip: "Fault alarms",
                 red: true, rows: ["[1] Heater at its limit", "[5] Laser current out of range"]},
                // From bit 16 on an Orle's bits are warnings.
                {tag: "Orle warning", type: "orle", name: "Alarms", value: 65536, text: "1", tip: "Warning alarms",
                 red: false, rows: ["[16] Temperature warning"]},
                {tag: "Orle fault", type: "orle", name: "Alarms", value: 65537, text: "2", tip: "Fault alarms",
                 red: true, rows: ["[0] Lamp light low", "[16] Temperature warning"]},
                // No "bits" map for the type: nothing to count or list.
                {tag: "nimbb without bits", type: "nimbb", name: "Alarm", value: 9, text: "0", tip: "Fault alarms",
                 red: true, rows: []},
                {tag: "nimbb warning without bits", type: "nimbb", name: "Alarm", value: 8, text: "0",
                 tip: "Warning alarms", red: false, rows: []},
            ]
        }

        function test_alarms(data) {
            const plain = plainIconColor()
            const parameters = {}
            parameters[data.name] = data.value
            const item = column("OverviewAlarmsNimbOrle.qml", unit(data.type, parameters))
            compare(item.visible, true)
            compare(item.text, data.text)
            compare(item.icon.name, "warning2")
            compare(item.ToolTip.text, data.tip)
            compare(item.backgroundColor, Qt.color("transparent"))
            if (data.red)
                compare(item.icon.color, Qt.color("#DA1021"))
            else
                compare(item.icon.color, plain)
            verify(!Qt.colorEqual(plain, "#DA1021"))
            compare(item.mouseArea.cursorShape, data.value > 0 ? Qt.WhatsThisCursor : Qt.ArrowCursor)
            compare(item.mouseArea.acceptedButtons, Qt.LeftButton)
            // No bit entry exists before the menu is first about to show.
            compare(Items.menuTexts(item.popup), ["Alarms", "---"])
            item.popup.aboutToShow()
            compare(Items.menuTexts(item.popup), ["Alarms", "---"].concat(data.rows))
        }

        SignalSpy {
            id: menuSpy

            signalName: "aboutToShow"
        }

        function test_aClickOpensTheMenuOnlyWithAlarms() {
            const session = unit("nimb", {"Alarm": 0})
            const item = column("OverviewAlarmsNimbOrle.qml", session)
            menuSpy.target = item.popup
            menuSpy.clear()
            mouseClick(item)
            mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton)
            compare(menuSpy.count, 0)
            Items.report(testCase, TestHelper, session, "Alarm", 4096)
            mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton)
            compare(menuSpy.count, 0)
            // The offscreen platform's menu window cannot take the keyboard.
            TestHelper.expectWarnings(/^This plugin does not support/)
            mouseClick(item)
            tryCompare(menuSpy, "count", 1)
            compare(Items.menuTexts(item.popup), ["Alarms", "---", "[12] Loss of lock"])
            item.popup.close()
            menuSpy.target = null
        }

        function test_theMenuFollowsTheValueOnceOpened() {
            const session = unit("nimb", {"Alarm": 2})
            const item = column("OverviewAlarmsNimbOrle.qml", session)
            Items.report(testCase, TestHelper, session, "Alarm", 34)
            compare(Items.menuTexts(item.popup), ["Alarms", "---"])
            item.popup.aboutToShow()
            compare(Items.menuTexts(item.popup), ["Alarms", "---", "[1] Heater at its limit",
                                                   "[5] Laser current out of range"])
            Items.report(testCase, TestHelper, session, "Alarm", 4097)
            compare(Items.menuTexts(item.popup), ["Alarms", "---", "[0] ", "[12] Loss of lock"])
            compare(item.text, "2")
            Items.report(testCase, TestHelper, session, "Alarm", 0)
            compare(Items.menuTexts(item.popup), ["Alarms", "---"])
            compare(item.text, "")
            compare(item.ToolTip.text, "No active alarms")
            compare(item.visible, true)
        }

        // ---- disciplining ----

        function test_disciplining_data() {
            return [
                {tag: "Nimb 0x13", type: "nimb", name: "Mode", value: 0x0013, on: true},
                {tag: "Nimb 0x0F", type: "nimb", name: "Mode", value: 0x000F, on: false},
                {tag: "nimbb 0x10", type: "nimbb", name: "Mode", value: 0x0010, on: true},
                {tag: "Orle false", type: "orle", name: "Disciplining", value: false, on: false},
                {tag: "Orle true", type: "orle", name: "Disciplining", value: true, on: true},
                {tag: "Wold true", type: "woldb", name: "Disciplining", value: true, on: true},
                {tag: "Welk as a number", type: "welkb2", name: "Disciplining", value: 1, on: true},
            ]
        }

        function test_disciplining(data) {
            const parameters = {}
            parameters[data.name] = data.value
            const item = column("OverviewDiscNimbOrle.qml", unit(data.type, parameters))
            compare(item.visible, true)
            compare(item.text, "")
            compare(item.icon.name, "satellites")
            compare(item.opacity, data.on ? 1 : 0.5)
            compare(item.ToolTip.text, data.on ? "1PPS Disciplining Enabled" : "1PPS Disciplining Disabled")
        }

        // The patterns are case-sensitive, and an Orle's flag is no Nimb's.
        function test_typesWithoutTheColumns_data() {
            return [
                {tag: "devtest", type: "devtest"},
                {tag: "capitals", type: "NIMB"},
                {tag: "orle with a suffix", type: "orle2"},
                {tag: "wold without b", type: "wold"},
                {tag: "welk without b", type: "welk"},
            ]
        }

        function test_typesWithoutTheColumns(data) {
            const session = unit(data.type, {"Mode": 0x13, "Disciplining": true, "Temp": 40, "Temperature": 40000})
            compare(column("OverviewDiscNimbOrle.qml", session).visible, false)
            compare(column("OverviewTempNimbOrle.qml", session).visible, false)
        }

        // ---- Nimb state ----

        function test_nimbState_data() {
            const rows = [
                {tag: "0", value: 0, text: "", tip: "Physics Locked", icon: "locked"},
                {tag: "9", value: 9, text: "", tip: "Sleeping", icon: "sleeping"},
                {tag: "3", value: 3, text: "3", tip: "Acquiring Lock...", icon: "unlocked"},
                {tag: "a fraction", value: 14.5, text: "14.5", tip: "Acquiring Lock...", icon: "unlocked"},
                {tag: "a text", value: "0", text: "0", tip: "Acquiring Lock...", icon: "unlocked"},
            ]
            for (const value of [14, 16])
                rows.push({tag: String(value), value: value, text: String(value), tip: "Optimizing", icon: "unlocked"})
            for (const value of [10, 11, 12, 13, 15, 17, 20])
                rows.push({tag: String(value), value: value, text: "", tip: "Clock State " + value, icon: "diagnostics"})
            return rows
        }

        function test_nimbState(data) {
            const item = column("OverviewStateNimb.qml", unit("nimb", {"Status": data.value}))
            compare(item.visible, true)
            compare(item.text, data.text)
            compare(item.ToolTip.text, data.tip)
            compare(item.icon.name, data.icon)
        }

        function test_nimbStateLeavesAStateForTheBase() {
            const session = unit("nimb", {"Status": 9})
            const item = column("OverviewStateNimb.qml", session)
            compare(item.icon.name, "sleeping")
            Items.report(testCase, TestHelper, session, "Status", 15)
            compare([item.text, item.ToolTip.text, item.icon.name], ["", "Clock State 15", "diagnostics"])
            Items.report(testCase, TestHelper, session, "Status", 5)
            compare([item.text, item.ToolTip.text, item.icon.name], ["5", "Acquiring Lock...", "unlocked"])
        }

        // ---- Orle state ----

        function test_orleState_data() {
            return [
                {tag: "locked in a clock state", parameters: {"Locked": 1, "ClockState": 120}, text: "",
                 tip: "Physics Locked", icon: "locked"},
                {tag: "locked as a flag", parameters: {"Locked": true}, text: "", tip: "Physics Locked", icon: "locked"},
                {tag: "clock state 120", parameters: {"Locked": 0, "ClockState": 120}, text: "",
                 tip: "Clock State 120", icon: "diagnostics"},
                {tag: "clock state 100", parameters: {"Locked": 0, "ClockState": 100}, text: "",
                 tip: "Clock State 100", icon: "diagnostics"},
                {tag: "acquiring", parameters: {"Locked": 0, "ClockState": 50, "LockProgress": 42}, text: "42%",
                 tip: "Acquiring Lock...", icon: "unlocked"},
                // Customer mode reports no ClockState; no LockProgress reads 0.
                {tag: "customer mode", parameters: {"Locked": false, "LockProgress": 37.5}, text: "37.5%",
                 tip: "Acquiring Lock...", icon: "unlocked"},
                {tag: "no progress", parameters: {"Locked": false}, text: "0%", tip: "Acquiring Lock...",
                 icon: "unlocked"},
            ]
        }

        function test_orleState(data) {
            const item = column("OverviewStateOrle.qml", unit("orle", data.parameters))
            compare(item.visible, true)
            compare(item.text, data.text)
            compare(item.ToolTip.text, data.tip)
            compare(item.icon.name, data.icon)
        }

        function test_orleStateWithoutLockedNeverShows() {
            const session = unit("orle", {"ClockState": 120, "LockProgress": 10})
            const item = column("OverviewStateOrle.qml", session)
            compare(item.visible, false)
            // Taken up once the unit reports it.
            Items.addValue(testCase, TestHelper, session.telemetry, "Locked", 0)
            compare(item.visible, true)
            compare(item.ToolTip.text, "Clock State 120")
        }

        // ---- temperature ----

        function test_temperature_data() {
            return [
                {tag: "Orle thousandths", type: "orle", name: "Temperature", value: 45678, text: "46°C"},
                {tag: "Wold thousandths", type: "woldb", name: "Temperature", value: -2500, text: "-2°C"},
                {tag: "Nimb half up", type: "nimb", name: "Temp", value: 44.5, text: "45°C"},
                {tag: "Nimb below zero to zero", type: "nimb", name: "Temp", value: -0.4, text: "0°C"},
                {tag: "Nimb negative half", type: "nimb", name: "Temp", value: -2.5, text: "-2°C"},
                {tag: "nimbb", type: "nimbb", name: "Temp", value: 30.49, text: "30°C"},
            ]
        }

        function test_temperature(data) {
            const parameters = {}
            parameters[data.name] = data.value
            const item = column("OverviewTempNimbOrle.qml", unit(data.type, parameters))
            compare(item.visible, true)
            compare(item.text, data.text)
            compare(item.icon.name, "thermometer")
            compare(item.ToolTip.text, "Temperature")
        }

        // ---- the connection and the telemetry ----

        function familyColumns(session) {
            return ["OverviewAlarmsNimbOrle.qml", "OverviewDiscNimbOrle.qml", "OverviewStateNimb.qml",
                    "OverviewTempNimbOrle.qml"].map(file => column(file, session))
        }

        function test_disconnectingHidesEveryColumnAtOnce() {
            const nimb = unit("nimb", {"Alarm": 9, "Mode": 0x10, "Status": 0, "Temp": 40})
            const items = familyColumns(nimb)
            const orle = column("OverviewStateOrle.qml", unit("orle", {"Locked": true}))
            items.push(orle)
            compare(items.map(item => item.visible), [true, true, true, true, true])
            // Side by side, as a row lays them out, for review.
            let x = 0
            for (const item of items) {
                verify(item.implicitWidth > 0)
                item.x = x
                x += item.implicitWidth
            }
            waitForRendering(stage)
            grabImage(stage).save(TestHelper.artifactsFolder + "/columns.png")
            verify(TestHelper.setDeviceConnected(nimb, false), TestHelper.lastError)
            compare(items.map(item => item.visible), [false, false, false, false, true])
            verify(TestHelper.setDeviceConnected(sessions[1], false), TestHelper.lastError)
            compare(items.map(item => item.visible), [false, false, false, false, false])
            verify(TestHelper.setDeviceConnected(nimb, true), TestHelper.lastError)
            compare(items.map(item => item.visible), [true, true, true, true, false])
        }

        function test_aNewTelemetryChoosesAgain() {
            const session = unit("nimb", {"Alarm": 9, "Mode": 0x10, "Status": 0, "Temp": 40})
            const items = familyColumns(session)
            // A new capture: hidden until each parameter exists there.
            verify(TestHelper.addTelemetry(session, {"type": "nimb"}), TestHelper.lastError)
            compare(items.map(item => item.visible), [false, false, false, false])
            Items.addValue(testCase, TestHelper, session.telemetry, "Temp", 51.2)
            compare(items.map(item => item.visible), [false, false, false, true])
            compare(items[3].text, "51°C")
            Items.addValue(testCase, TestHelper, session.telemetry, "Alarm", 8)
            compare(items[0].visible, true)
            compare(items[0].ToolTip.text, "Warning alarms")
            TestHelper.deleteTelemetry(session)
            compare(items.map(item => item.visible), [false, false, false, false])
        }

        function test_noSessionShowsNothing() {
            for (const file of ["OverviewAlarmsNimbOrle.qml", "OverviewDiscNimbOrle.qml", "OverviewStateNimb.qml",
                                "OverviewStateOrle.qml", "OverviewTempNimbOrle.qml"])
                compare(column(file, null).visible, false, file)
        }
    }
}
