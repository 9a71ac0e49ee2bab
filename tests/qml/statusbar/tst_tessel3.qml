import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest
import "StatusItemTests.js" as Items

// The state and alarm items of a Tessel3 clock ("varden", application
// "clock"), from the values it reports. The device test pack has texts for
// the alarm codes 0x1, 0x5 and 0x1a of that type, and a stand-in of the
// module tessel3 whose resetAlarms records its call.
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

        name: "Tessel3Status"
        when: windowShown

        readonly property var varden: ({
                                           "type": "varden",
                                           "app": "clock"
                                       })

        property var sessions: []

        function cleanup() {
            Items.closeAll(TestHelper, sessions)
            sessions = []
        }

        function clock(parameters, record) {
            const session = Items.connectedSession(testCase, TestHelper, record || varden, parameters)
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

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        // ---- the state ----

        function test_state_data() {
            return [
                {tag: "0", value: 0, text: "Operating", colour: "transparent"},
                {tag: "1", value: 1, text: "Warming Up...", colour: "transparent"},
                {tag: "16", value: 16, text: "Minor Fault", colour: "#DA1021"},
                {tag: "17", value: 17, text: "Major Fault", colour: "#DA1021"},
                {tag: "2", value: 2, text: "Unknown State", colour: "transparent"},
                {tag: "a text", value: "17", text: "Unknown State", colour: "transparent"},
            ]
        }

        function test_state(data) {
            const item = makeItem("Tessel3State.qml", clock({"State": data.value}))
            compare(item.visible, true)
            compare(item.text, data.text)
            compare(item.backgroundColor, Qt.color(data.colour))
            compare(item.icon.name, "")
            compare(item.ToolTip.text, "Device State")
        }

        function test_stateLeftReturnsToTheDefaults() {
            const session = clock({"State": 17})
            const item = makeItem("Tessel3State.qml", session)
            Items.report(testCase, TestHelper, session, "State", 5)
            compare(item.text, "Unknown State")
            compare(item.backgroundColor, Qt.color("transparent"))
        }

        function test_stateHiddenWhenMissing() {
            const item = makeItem("Tessel3State.qml", clock({"Alarm1": 5}))
            compare(item.visible, false)
        }

        // ---- the alarms ----

        function test_alarms_data() {
            return [
                {tag: "one alarm", slots: {"Alarm1": 26}, count: 1, rows: ["0x1a\t Beam current low"]},
                {tag: "a code without a text", slots: {"Alarm1": 5, "Alarm3": 4660}, count: 2,
                 rows: ["0x05\t Oven temperature out of range", "0x1234\t "]},
                {tag: "every slot", slots: {"Alarm1": 1, "Alarm2": 5, "Alarm3": 26, "Alarm4": 2, "Alarm5": 255}, count: 5,
                 rows: ["0x01\t Supply voltage low", "0x05\t Oven temperature out of range", "0x1a\t Beam current low",
                        "0x02\t ", "0xff\t "]},
                // A negative code is neither counted nor listed.
                {tag: "a negative slot", slots: {"Alarm1": 26, "Alarm2": -3}, count: 1, rows: ["0x1a\t Beam current low"]},
            ]
        }

        function test_alarms(data) {
            const item = makeItem("Tessel3Alarms.qml", clock(data.slots))
            compare(item.visible, true)
            compare(item.alarmCount, data.count)
            compare(item.text, "Alarms (" + data.count + ")")
            compare(item.icon.name, "warning2")
            compare(item.ToolTip.text, "Click to view active alarms")
            compare(item.backgroundColor, Qt.color("transparent"))
            compare(findChild(item, "cursor").cursorShape, Qt.WhatsThisCursor)
            compare(Items.menuTexts(item.popup, true), ["Reset Alarms", "---"].concat(data.rows))
            compare(item.popup.items.length, 7)
            compare(item.popup.items[0].enabled, true)
        }

        function test_shownByAlarm1Alone() {
            const session = clock({"Alarm1": 0, "Alarm2": 26})
            const item = makeItem("Tessel3Alarms.qml", session)
            compare(item.alarmCount, 1)
            compare(item.visible, false)
            Items.report(testCase, TestHelper, session, "Alarm1", 1)
            compare(item.visible, true)
            compare(item.text, "Alarms (2)")
        }

        // Alarm1 holds something, but nothing that counts.
        function test_nothingToReset() {
            const item = makeItem("Tessel3Alarms.qml", clock({"Alarm1": -1}))
            compare(item.visible, true)
            compare(item.text, "Alarms (0)")
            compare(Items.menuTexts(item.popup, true), ["Reset Alarms", "---"])
            compare(item.popup.items[0].enabled, false)
        }

        function test_redInTheMajorFaultOnly_data() {
            return [
                {tag: "major", state: 17, red: true},
                {tag: "minor", state: 16, red: false},
                {tag: "3", state: 3, red: false},
                {tag: "operating", state: 0, red: false},
            ]
        }

        function test_redInTheMajorFaultOnly(data) {
            const item = makeItem("Tessel3Alarms.qml", clock({"Alarm1": 26, "State": data.state}))
            compare(item.majorAlarms, data.red)
            compare(item.backgroundColor, Qt.color(data.red ? "#DA1021" : "transparent"))
        }

        function test_aResetRunsItsTask() {
            const session = clock({"Alarm1": 26})
            TestHelper.setSessionVar(session, "standin.delayMs", 1500)
            session.log.verbosity = 4
            const item = makeItem("Tessel3Alarms.qml", session)
            const reset = item.popup.items[0]
            reset.triggered()
            compare(item.text, "Alarms (Resetting...)")
            compare(reset.enabled, false)
            // A second reset cannot start meanwhile.
            reset.triggered()
            tryCompare(item, "text", "Alarms (1)", 20000)
            compare(reset.enabled, true)
            compare(calls(session), ["tessel3.resetAlarms()"])
            compare(TestHelper.sessionLogRows(session).filter(row => row.text === "tessel3.resetAlarms").length, 1)
        }

        function test_aFailedResetReturnsToTheCount() {
            const session = clock({"Alarm1": 26})
            TestHelper.setSessionVar(session, "standin.fail", "resetAlarms")
            ignoreWarning(/standin: tessel3\.resetAlarms failed as asked/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const item = makeItem("Tessel3Alarms.qml", session)
            item.popup.items[0].triggered()
            tryCompare(item, "text", "Alarms (1)", 20000)
            const rows = TestHelper.sessionLogRows(session)
            verify(rows.some(row => row.error && row.text.indexOf("resetAlarms failed as asked") >= 0),
                   JSON.stringify(rows.slice(-3)))
        }

        function test_aTypeWithoutThePacksModule() {
            const session = clock({"Alarm1": 26}, {"type": "unserved"})
            ignoreWarning(/Module not found: tessel3/)
            TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
            const item = makeItem("Tessel3Alarms.qml", session)
            // No texts either.
            compare(Items.menuTexts(item.popup, true), ["Reset Alarms", "---", "0x1a\t "])
            item.popup.items[0].triggered()
            tryCompare(item, "text", "Alarms (1)", 20000)
            const rows = TestHelper.sessionLogRows(session)
            verify(rows.some(row => row.error && row.text.indexOf("Module not found: tessel3") >= 0),
                   JSON.stringify(rows.slice(-3)))
            compare(calls(session), [])
        }

        // ---- the connection ----

        function test_disconnectingHidesBoth() {
            const session = clock({"State": 0, "Alarm1": 26})
            const items = [makeItem("Tessel3State.qml", session), makeItem("Tessel3Alarms.qml", session)]
            compare(items.map(item => item.visible), [true, true])
            verify(TestHelper.setDeviceConnected(session, false), TestHelper.lastError)
            compare(items.map(item => item.visible), [false, false])
        }
    }
}
