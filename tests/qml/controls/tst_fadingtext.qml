import QtQuick
import QtQuick.Controls.Universal
import QtTest
import Oscillarium

// FadingText. Times are checked as lower bounds and as orders of events
// (a reference timer started beside the countdown), never as upper bounds.
Item {
    id: root

    width: 600
    height: 200

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    TestCase {
        id: testCase

        name: "FadingText"
        when: windowShown

        // Every change of text and the moment of full opacity, with times.
        Component {
            id: fading
            FadingText {
                property var events: []
                property real fullAt: 0
                property real clearedAt: 0
                property int opacitySteps: 0

                duration: 200
                onTextChanged: {
                    events.push("text " + text)
                    if (text === "")
                        clearedAt = Date.now()
                }
                onOpacityChanged: {
                    opacitySteps += 1
                    if (opacity === 1) {
                        events.push("full")
                        fullAt = Date.now()
                    }
                }
            }
        }
        Component {
            id: referenceTimer
            Timer {
                property bool fired: false
                onTriggered: fired = true
            }
        }

        function make(properties) {
            var item = createTemporaryObject(fading, stage, properties || {})
            verify(item, "the component was not created")
            return item
        }

        function message(item) {
            var m = findChild(item, "message")
            verify(m)
            return m
        }

        function waitFull(item) {
            tryVerify(function () { return item.fullAt > 0 }, 5000, "never fully shown")
        }

        function test_fadeInStayAndGo() {
            var item = make()
            compare(item.opacity, 0)
            compare(message(item).visible, false)
            compare(message(item).color, stage.Universal.baseHighColor)
            var shownAt = Date.now()
            item.setSuccess("Saved")
            compare(item.text, "Saved")
            compare(message(item).color, Qt.color("#15A915"))
            compare(item.color, Qt.lighter("#15A915", 2.2))
            verify(item.opacity < 1, "no fade-in")
            waitFull(item)
            verify(item.fullAt - shownAt >= 270, "full after " + (item.fullAt - shownAt) + " ms")
            verify(message(item).visible)
            tryVerify(function () { return item.text === "" }, 5000, "never cleared")
            verify(item.clearedAt - item.fullAt >= 180, "cleared " + (item.clearedAt - item.fullAt)
                   + " ms after full opacity")
            // The words go at once, the tint fades.
            verify(item.opacity > 0)
            tryCompare(item, "opacity", 0)
            compare(message(item).visible, false)
            compare(item.events, ["text Saved", "full", "text "])
        }

        // The first countdown ends the error: the restarted one would fire
        // after the reference timer started with it, the running one before.
        function test_errorWhileShownKeepsTheCountdown() {
            var item = make({duration: 1000})
            item.setSuccess("Saved")
            waitFull(item)
            wait(300)
            compare(item.text, "Saved", "the machine was too slow to set the error while shown")
            var gap = Date.now() - item.fullAt
            var steps = item.opacitySteps
            item.setError("Write failed")
            var reference = createTemporaryObject(referenceTimer, testCase, {interval: 1000 - gap / 2})
            reference.start()
            compare(item.text, "Write failed")
            compare(message(item).color, Qt.color("#C91920"))
            compare(item.color, Qt.lighter("#C91920", 2.2))
            compare(item.opacity, 1)
            compare(item.opacitySteps, steps)
            tryVerify(function () { return item.text === "" || reference.fired }, 5000)
            compare(item.text, "", "the error outlived the first countdown")
        }

        function test_newTextDuringFadeOut() {
            var item = make()
            item.setSuccess("First")
            waitFull(item)
            tryVerify(function () { return item.text === "" }, 5000, "never cleared")
            tryVerify(function () { return item.opacity < 0.9 }, 5000, "no fade-out")
            verify(item.opacity > 0, "faded out before the new text")
            item.fullAt = 0
            var setAt = Date.now()
            item.setError("Second")
            waitFull(item)
            tryVerify(function () { return item.text === "" }, 5000, "never cleared")
            verify(item.clearedAt - item.fullAt >= 180, "cleared " + (item.clearedAt - item.fullAt)
                   + " ms after full opacity")
            verify(item.clearedAt - setAt >= 180)
        }

        function test_sameTextChangesOnlyTheColours() {
            var item = make({duration: 1000})
            item.setSuccess("Same")
            waitFull(item)
            var events = item.events.length
            var steps = item.opacitySteps
            item.setError("Same")
            compare(item.text, "Same")
            compare(message(item).color, Qt.color("#C91920"))
            compare(item.color, Qt.lighter("#C91920", 2.2))
            compare(item.events.length, events)
            compare(item.opacitySteps, steps)
        }

        function test_clearEndsTheMessage() {
            var item = make({duration: 10000})
            item.setSuccess("Saved")
            waitFull(item)
            item.clear()
            compare(item.text, "")
            tryCompare(item, "opacity", 0)
        }

        // A text assigned directly keeps the colour of the last setMessage.
        function test_directTextKeepsTheColour() {
            var item = make({duration: 10000, colorError: "#0000ff"})
            item.setError("One")
            item.text = "Two"
            compare(message(item).color, Qt.color("#0000ff"))
        }

        function test_inset_data() {
            return [
                {tag: "gap 4.2", extra: 4.2, inset: 2.5},
                {tag: "gap 4", extra: 4, inset: 2},
                {tag: "no gap", extra: 0, inset: 0}
            ]
        }

        // Half the vertical gap, rounded up before halving.
        function test_inset(data) {
            var item = make({duration: 10000})
            item.setSuccess("Saved")
            var m = message(item)
            item.height = m.height + data.extra
            compare(m.x, data.inset)
            compare(m.y, (item.height - m.height) / 2)
            compare(item.implicitWidth, m.implicitWidth)
            compare(item.implicitHeight, m.implicitHeight)
        }
    }
}
