import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest
import "StatusItemTests.js" as Items

// The alarm and state items of the Nimb and Orle families, from the values
// a unit reports. The device test pack describes bits 1, 5 and 12 of a
// "nimb"'s Alarm and bits 0, 2 and 16 of an "orle"'s Alarms.
Item {
    id: root

    width: 800
    height: 100

    Pane {
        id: stage

        anchors.fill: parent
        padding: 0
        font: Theme.font
        Universal.background: Universal.color(Universal.Cobalt)
        Universal.foreground: "white"
    }

    TestCase {
        id: testCase

        name: "NimbOrleStatus"
        when: windowShown

        property var sessions: []

        function cleanup() {
            Items.closeAll(TestHelper, sessions)
            sessions = []
        }

        function unit(type, parameters) {
            const session = Items.connectedSession(testCase, TestHelper, {"type": type}, parameters)
            sessions.push(session)
            return session
        }

        function makeItem(file, session) {
            const component = Qt.createComponent("qrc:/qml/statusbar/" + file)
            compare(component.status, Component.Ready, component.errorString())
            const item = createTemporaryObject(component, stage.contentItem, {"session": session, "height": 30})
            verify(item !== null)
            return item
        }

        // ---- alarms ----

        function test_alarms_data() {
            return [
                // Bit 3 of a Nimb is the boosted state: counted, listed, no fault.
                {tag: "Nimb boosted", type: "nimb", name: "Alarm", value: 8, count: 1, red: false, rows: ["[3] "]},
                {tag: "Nimb fault", type: "nimb", name: "Alarm", value: 9, count: 2, red: true, rows: ["[0] ", "[3] "]},
                {tag: "Nimb described", type: "nimb", name: "Alarm", value: 4130, count: 3, red: true,
                 rows: ["[1] Heater at its limit", "[5] Laser current out of range", "[12] Loss of lock"]},
                // Bits from 16 of an Orle are warnings.
                {tag: "Orle warning", type: "orle", name: "Alarms", value: 65536, count: 1, red: false,
                 rows: ["[16] Temperature warning"]},
                {tag: "Orle fault", type: "orle", name: "Alarms", value: 65537, count: 2, red: true,
                 rows: ["[0] Lamp light low", "[16] Temperature warning"]},
            ]
        }

        function test_alarms(data) {
            const parameters = {}
            parameters[data.name] = data.value
            const item = makeItem("NimbOrleAlarms.qml", unit(data.type, parameters))
            compare(item.visible, true)
            compare(item.text, "Alarms (" + data.count + ")")
            compare(item.icon.name, "warning2")
            compare(item.ToolTip.text, "Click to view active alarms")
            compare(item.backgroundColor, Qt.color(data.red ? "#DA1021" : "transparent"))
            compare(findChild(item, "cursor").cursorShape, Qt.WhatsThisCursor)
            // No entry exists before the menu is first about to show.
            compare(item.popup.rows.count, 0)
            compare(Items.menuTexts(item.popup), ["Alarms", "---"])
            item.popup.aboutToShow()
            compare(item.popup.rows.count, data.count)
            compare(Items.menuTexts(item.popup), ["Alarms", "---"].concat(data.rows))
        }

        function test_rowsFollowTheBitsOnceMade() {
            const session = unit("nimb", {"Alarm": 2})
            const item = makeItem("NimbOrleAlarms.qml", session)
            item.popup.aboutToShow()
            compare(Items.menuTexts(item.popup), ["Alarms", "---", "[1] Heater at its limit"])
            Items.report(testCase, TestHelper, session, "Alarm", 4097)
            compare(Items.menuTexts(item.popup), ["Alarms", "---", "[0] ", "[12] Loss of lock"])
            // Hidden at 0, the menu follows still.
            Items.report(testCase, TestHelper, session, "Alarm", 0)
            compare(item.visible, false)
            compare(Items.menuTexts(item.popup), ["Alarms", "---"])
            Items.report(testCase, TestHelper, session, "Alarm", 32)
            compare(Items.menuTexts(item.popup), ["Alarms", "---", "[5] Laser current out of range"])
            // Showing again attaches the same model: nothing is made twice.
            item.popup.aboutToShow()
            compare(item.popup.rows.count, 1)
            compare(Items.menuTexts(item.popup).length, 3)
        }

        function test_alarmsWithoutBitDescriptions() {
            const item = makeItem("NimbOrleAlarms.qml", unit("devtest", {"Alarm": 6}))
            compare(item.visible, true)
            compare(item.text, "Alarms (0)")
            item.popup.aboutToShow()
            compare(Items.menuTexts(item.popup), ["Alarms", "---"])
        }

        function test_alarmsHidden_data() {
            return [
                {tag: "no alarm", parameters: {"Alarm": 0}},
                {tag: "no parameter", parameters: {}},
            ]
        }

        function test_alarmsHidden(data) {
            const item = makeItem("NimbOrleAlarms.qml", unit("nimb", data.parameters))
            compare(item.visible, false)
        }

        // ---- Nimb state ----

        function test_nimbStatus_data() {
            const rows = [
                {tag: "0", value: 0, text: "Physics Locked", icon: "locked"},
                {tag: "9", value: 9, text: "Sleeping", icon: "unlocked"},
                {tag: "5", value: 5, text: "Acquiring Lock...", icon: "unlocked"},
                {tag: "a text", value: "0", text: "Acquiring Lock...", icon: "unlocked"},
            ]
            for (const value of [14, 16])
                rows.push({tag: String(value), value: value, text: "Optimizing", icon: "unlocked"})
            for (const value of [10, 11, 12, 13, 15, 17, 20])
                rows.push({tag: String(value), value: value, text: "Manual Operation", icon: "unlocked"})
            return rows
        }

        function test_nimbStatus(data) {
            const item = makeItem("NimbStatus.qml", unit("nimb", {"Status": data.value}))
            compare(item.visible, true)
            compare(item.text, data.text)
            compare(item.icon.name, data.icon)
            compare(item.ToolTip.text, "Operational state")
            compare(item.backgroundColor, Qt.color("transparent"))
        }

        function test_nimbStatusLeavesAStateForTheDefaults() {
            const session = unit("nimb", {"Status": 0})
            const item = makeItem("NimbStatus.qml", session)
            compare(item.icon.name, "locked")
            Items.report(testCase, TestHelper, session, "Status", 3)
            compare(item.text, "Acquiring Lock...")
            compare(item.icon.name, "unlocked")
        }

        function test_nimbStatusHiddenWhenMissing() {
            const item = makeItem("NimbStatus.qml", unit("nimb", {}))
            compare(item.visible, false)
        }

        // ---- Orle state ----

        function test_orleStatus_data() {
            return [
                {tag: "locked", parameters: {"Locked": true, "ClockState": 100}, text: "Physics Locked", icon: "locked"},
                {tag: "locked as 1", parameters: {"Locked": 1, "LockProgress": 50}, text: "Physics Locked", icon: "locked"},
                {tag: "manual", parameters: {"Locked": false, "ClockState": 120}, text: "Manual Operation", icon: "unlocked"},
                {tag: "acquiring", parameters: {"Locked": false, "ClockState": 55, "LockProgress": 37},
                 text: "Acquiring Lock... 37%", icon: "unlocked"},
                {tag: "customer mode", parameters: {"Locked": false, "LockProgress": 37.5},
                 text: "Acquiring Lock... 37.5%", icon: "unlocked"},
                {tag: "no progress", parameters: {"Locked": false}, text: "Acquiring Lock... 0%", icon: "unlocked"},
            ]
        }

        function test_orleStatus(data) {
            const item = makeItem("OrleStatus.qml", unit("orle", data.parameters))
            compare(item.visible, true)
            compare(item.text, data.text)
            compare(item.icon.name, data.icon)
            compare(item.ToolTip.text, "Operational state")
        }

        function test_orleStatusHiddenWhenLockedIsMissing() {
            const item = makeItem("OrleStatus.qml", unit("orle", {"ClockState": 120, "LockProgress": 10}))
            compare(item.visible, false)
        }

        // ---- the connection ----

        function test_disconnectingHidesAllThree() {
            const nimb = unit("nimb", {"Alarm": 9, "Status": 0})
            const orle = unit("orle", {"Locked": true})
            const items = [makeItem("NimbOrleAlarms.qml", nimb), makeItem("NimbStatus.qml", nimb),
                           makeItem("OrleStatus.qml", orle)]
            compare(items.map(item => item.visible), [true, true, true])
            verify(TestHelper.setDeviceConnected(nimb, false), TestHelper.lastError)
            verify(TestHelper.setDeviceConnected(orle, false), TestHelper.lastError)
            compare(items.map(item => item.visible), [false, false, false])
        }
    }
}
