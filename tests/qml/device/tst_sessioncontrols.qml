import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The four session controls over the session variables they show and
// write: the connect-mode text, the connect-mode box, the factory-mode
// switch and the telemetry-rate control. Each case has a session of its own
// without a device, so that only the test and the controls write its
// variables. Connect modes of the staged database, in order: "Auto Detect"
// 47, "Nimb" 1, "Tarn" 8, "Serial Terminal" 16.
Item {
    id: root

    width: 800
    height: 400

    Component {
        id: modeTextComponent
        ConnectModeText {}
    }
    Component {
        id: hintComponent
        SessionDetectionHintControl {}
    }
    Component {
        id: authComponent
        SessionAuthModeControl {}
    }
    Component {
        id: pollComponent
        SessionPollTelemetryControl {}
    }
    // Counts the notices of one variable: a write of an equal value gives none.
    Component {
        id: watchComponent
        SessionVar {
            property int notices: 0
            onValueChanged: notices += 1
        }
    }

    TestCase {
        name: "SessionControls"
        when: windowShown

        readonly property string hintKey: "connection.detectHint"
        readonly property string originalKey: "connection.detectHintOriginal"
        readonly property string intervalKey: "connection.pollInterval"
        readonly property string minKey: "connection.pollIntervalMin"
        readonly property string maxKey: "connection.pollIntervalMax"

        property var sessions: []

        function newSession(vars) {
            var session = TestHelper.addSession("Controls", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            for (var name in vars)
                TestHelper.setSessionVar(session, name, vars[name])
            return session
        }

        function cleanup() {
            for (var i = 0; i < sessions.length; ++i)
                sessions[i].close()
            sessions = []
        }

        function make(component, session, properties) {
            var initial = {session: session}
            for (var name in properties)
                initial[name] = properties[name]
            var control = createTemporaryObject(component, root, initial)
            verify(control !== null)
            return control
        }

        readonly property var rateTexts: ["10 Hertz", "5 Hertz", "2 Hertz", "1 Hertz", "2 seconds", "5 seconds",
                                          "10 seconds", "20 seconds", "50 seconds", "100 seconds"]

        // What the spin box shows.
        function shownText(control) {
            return control.contentItem.text
        }

        function isUnset(value) {
            return value === undefined || value === null
        }

        function watch(session, name) {
            var watcher = createTemporaryObject(watchComponent, root, {session: session, name: name})
            watcher.notices = 0
            return watcher
        }

        // ---- ConnectModeText ----

        function test_modeTextFollowsTheHintUntilAnOriginalIsStored() {
            var session = newSession({"connection.detectHint": 8})
            var label = make(modeTextComponent, session)
            var text = findChild(label, "text")
            compare(text.text, "Tarn")
            compare(label.implicitWidth, text.implicitWidth)
            TestHelper.setSessionVar(session, hintKey, 1)
            compare(text.text, "Nimb")
            TestHelper.setSessionVar(session, originalKey, 47)
            compare(text.text, "Auto Detect")
            // Terminal mode, or a mode chosen elsewhere: the label stays.
            TestHelper.setSessionVar(session, hintKey, 16)
            compare(text.text, "Auto Detect")
            TestHelper.setSessionVar(session, hintKey, 8)
            compare(text.text, "Auto Detect")
        }

        function test_modeTextNamesOnlyAnExactHint_data() {
            return [
                {tag: "15 is not 47", hint: 15, text: ""},
                {tag: "47", hint: 47, text: "Auto Detect"},
                {tag: "a subset of 47", hint: 3, text: ""},
                {tag: "a fraction is cut", hint: 8.7, text: "Tarn"},
                {tag: "a text", hint: "tarn", text: ""},
                {tag: "unset reads 15", hint: undefined, text: ""}
            ]
        }
        function test_modeTextNamesOnlyAnExactHint(data) {
            var session = newSession(data.hint === undefined ? {} : {"connection.detectHint": data.hint})
            var label = make(modeTextComponent, session)
            compare(findChild(label, "text").text, data.text)
        }

        // ---- SessionDetectionHintControl ----

        function test_hintBox_data() {
            return [
                {tag: "a known hint is selected and nothing written", stored: 8, row: 2, hint: 8, notices: 0},
                {tag: "an unknown hint gives row 0 and its hint", stored: 15, row: 0, hint: 47, notices: 1},
                {tag: "an unset hint gives row 0 and its hint", stored: undefined, row: 0, hint: 47, notices: 1},
                {tag: "a fraction matches no row", stored: 8.5, row: 0, hint: 47, notices: 1}
            ]
        }
        function test_hintBox(data) {
            var session = newSession(data.stored === undefined ? {} : {"connection.detectHint": data.stored})
            var watcher = watch(session, hintKey)
            var box = make(hintComponent, session)
            compare(box.currentIndex, data.row)
            compare(box.currentValue, data.hint)
            compare(TestHelper.sessionVar(session, hintKey), data.hint)
            compare(watcher.notices, data.notices)
            compare(box.focusPolicy, Qt.StrongFocus)
        }

        function test_hintBoxFollowsRowHintsAndLeavesForeignOnes() {
            var session = newSession({"connection.detectHint": 8})
            var box = make(hintComponent, session)
            var other = make(hintComponent, session)
            TestHelper.setSessionVar(session, hintKey, 1)
            compare(box.currentIndex, 1)
            compare(other.currentIndex, 1)
            // No row carries 15: the selection stays, the variable keeps 15.
            TestHelper.setSessionVar(session, hintKey, 15)
            compare(box.currentIndex, 1)
            compare(TestHelper.sessionVar(session, hintKey), 15)
            // A page setting the selection writes that row's hint; the other
            // box follows.
            box.currentIndex = 2
            compare(TestHelper.sessionVar(session, hintKey), 8)
            compare(other.currentIndex, 2)
            // The user's pick writes too.
            box.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(box.currentIndex, 3)
            compare(TestHelper.sessionVar(session, hintKey), 16)
            compare(other.currentIndex, 3)
        }

        // ---- SessionAuthModeControl ----

        function test_factorySwitch() {
            var session = newSession({})
            var control = make(authComponent, session)
            var other = make(authComponent, session, {y: 100})
            compare(control.text, "Factory Mode")
            verify(control.checked, "on while unset")
            verify(isUnset(TestHelper.sessionVar(session, "connection.useFactoryMode")))
            mouseClick(control)
            compare(control.checked, false)
            compare(TestHelper.sessionVar(session, "connection.useFactoryMode"), false)
            compare(other.checked, false)
            // The other control turns it on again: this one follows, also
            // after its own toggle.
            mouseClick(other)
            compare(TestHelper.sessionVar(session, "connection.useFactoryMode"), true)
            verify(control.checked)
            TestHelper.setSessionVar(session, "connection.useFactoryMode", false)
            compare(control.checked, false)
            compare(other.checked, false)
        }

        // ---- SessionPollTelemetryControl ----

        function test_rateTexts() {
            var control = make(pollComponent, newSession({}))
            var texts = []
            for (var i = 0; i < control.items.length; ++i)
                texts.push(control.textFromValue(i, Qt.locale()))
            compare(texts, rateTexts)
            compare(shownText(control), "1 Hertz")
            compare(control.value, 3)
            compare(control.from, 0)
            compare(control.to, 9)
            compare(control.editable, false)
            compare(control.ToolTip.text, "Telemetry update rate")
            // The value is the entry's number: the name carries the rate.
            compare(control.Accessible.name, "Telemetry update rate: 1 Hertz")
            control.increase()
            compare(control.Accessible.name, "Telemetry update rate: 2 seconds")
        }

        // The entry chosen when the control becomes visible.
        function test_rateWorkedExamples_data() {
            var rows = [[50, 0, 2, 0], [100, 0, 2, 0], [150, 1, 2, 1], [999, 3, 3, 3], [1000, 3, 3, 3],
                        [1001, 4, 4, 4], [100000, 9, 9, 6], [250000, 9, 9, 6]]
            var columns = [{name: "default limits", vars: {}}, {name: "min 500", vars: {"connection.pollIntervalMin": 500}},
                           {name: "max 10000", vars: {"connection.pollIntervalMax": 10000}}]
            var data = []
            for (var r = 0; r < rows.length; ++r) {
                for (var c = 0; c < columns.length; ++c) {
                    data.push({tag: rows[r][0] + " ms, " + columns[c].name, stored: rows[r][0], limits: columns[c].vars,
                               index: rows[r][c + 1]})
                }
            }
            return data
        }
        function test_rateWorkedExamples(data) {
            var vars = {"connection.pollInterval": data.stored}
            for (var name in data.limits)
                vars[name] = data.limits[name]
            var session = newSession(vars)
            var control = make(pollComponent, session, {visible: false})
            compare(control.value, 3)
            control.visible = true
            compare(control.value, data.index)
            compare(shownText(control), rateTexts[data.index])
            // Shown, never written.
            compare(TestHelper.sessionVar(session, intervalKey), data.stored)
        }

        function test_rateIgnoresStoredValuesThatAreNoWholeNumber() {
            var session = newSession({"connection.pollInterval": 1000})
            var control = make(pollComponent, session)
            compare(control.value, 3)
            TestHelper.setSessionVar(session, intervalKey, 1500.5)
            compare(control.value, 3)
            TestHelper.setSessionVar(session, intervalKey, "5000")
            compare(control.value, 3)
            TestHelper.setSessionVar(session, intervalKey, 1500)
            compare(control.value, 4)
            compare(shownText(control), "2 seconds")
            compare(TestHelper.sessionVar(session, intervalKey), 1500)
        }

        function test_rateLimits_data() {
            return [
                {tag: "a max below 100 keeps to", vars: {"connection.pollIntervalMax": 50}, from: 0, to: 9},
                {tag: "a min of 60000 keeps from", vars: {"connection.pollIntervalMin": 60000}, from: 0, to: 9},
                {tag: "a min of 100000 keeps from", vars: {"connection.pollIntervalMin": 100000}, from: 0, to: 9},
                {tag: "min 150: 5 Hertz is the fastest", vars: {"connection.pollIntervalMin": 150}, from: 1, to: 9},
                {tag: "max 150: 10 Hertz is the slowest", vars: {"connection.pollIntervalMax": 150}, from: 0, to: 0},
                {tag: "max 100000 offers the last", vars: {"connection.pollIntervalMax": 100000}, from: 0, to: 9},
                {tag: "min 150 with max 180", vars: {"connection.pollIntervalMin": 150, "connection.pollIntervalMax": 180},
                 from: 1, to: 0},
                {tag: "a text limit", vars: {"connection.pollIntervalMax": "fast"}, from: 0, to: 9}
            ]
        }
        function test_rateLimits(data) {
            var session = newSession(data.vars)
            var control = make(pollComponent, session)
            compare(control.from, data.from)
            compare(control.to, data.to)
            // The shown index lies between them, whichever is larger.
            verify(control.value >= Math.min(data.from, data.to) && control.value <= Math.max(data.from, data.to),
                   "index " + control.value)
            verify(isUnset(TestHelper.sessionVar(session, intervalKey)), "the interval was written")
        }

        function test_rateWritesOnlyTheUsersSteps() {
            var session = newSession({})
            var control = make(pollComponent, session)
            // Visibility, limits and narrowing clamps write nothing.
            control.visible = false
            control.visible = true
            TestHelper.setSessionVar(session, minKey, 2000)
            compare(control.from, 4)
            compare(control.value, 4)
            TestHelper.setSessionVar(session, maxKey, 5000)
            TestHelper.setSessionVar(session, minKey, 100)
            compare(control.to, 5)
            verify(isUnset(TestHelper.sessionVar(session, intervalKey)), "the interval was written")
            // A stored interval is shown, not written back.
            TestHelper.setSessionVar(session, intervalKey, 150)
            compare(control.value, 1)
            compare(TestHelper.sessionVar(session, intervalKey), 150)

            TestHelper.setSessionVar(session, intervalKey, 1000)
            compare(control.value, 3)
            var watcher = watch(session, intervalKey)
            control.forceActiveFocus()
            keyClick(Qt.Key_Up)
            compare(TestHelper.sessionVar(session, intervalKey), 2000)
            compare(control.value, 4)
            compare(shownText(control), "2 seconds")
            compare(watcher.notices, 1)
            // The user cannot step beyond the limit.
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(control.value, 5)
            compare(TestHelper.sessionVar(session, intervalKey), 5000)
            compare(watcher.notices, 2)
        }

        function test_rateHiddenControlChoosesWhenShown() {
            var session = newSession({"connection.pollInterval": 1000})
            var control = make(pollComponent, session, {visible: false})
            TestHelper.setSessionVar(session, intervalKey, 20000)
            compare(control.value, 3)
            control.visible = true
            compare(control.value, 7)
            compare(shownText(control), "20 seconds")
        }
    }
}
