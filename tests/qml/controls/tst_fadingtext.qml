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

        // The contrast of two colours by their relative luminances, 1 to 21.
        function luminance(c) {
            const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
        }
        function contrast(a, b) {
            const la = luminance(a)
            const lb = luminance(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }
        // The words stand out from the tint as text must (4.5 to 1), and the
        // tint is a shade of the words' colour on the page's background.
        function verifyReadable(item) {
            const words = message(item).color
            const ratio = contrast(words, item.color)
            verify(ratio >= 4.5, "contrast " + ratio.toFixed(2) + " of " + words + " on " + item.color)
            verify(Qt.colorEqual(item.color, Qt.tint(stage.Universal.background,
                                                      Qt.rgba(words.r, words.g, words.b, 0.12))), "tint " + item.color)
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
            compare(message(item).color, item.colorSuccess)
            verifyReadable(item)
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
            compare(message(item).color, item.colorError)
            verifyReadable(item)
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
            compare(message(item).color, item.colorError)
            verifyReadable(item)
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

        // Success green and error red in both themes, each readable on its
        // tint; a switch of the theme recolours the message that is shown.
        function test_readableInBothThemes_data() {
            return [{tag: "light", theme: Universal.Light, success: "#0E6E0E", error: "#C91920"},
                    {tag: "dark", theme: Universal.Dark, success: "#6CCB5F", error: "#FF99A4"}]
        }
        function test_readableInBothThemes(data) {
            stage.Universal.theme = data.theme
            const item = make({duration: 10000})
            item.setSuccess("Loaded successfully.")
            verify(Qt.colorEqual(message(item).color, data.success), "success " + message(item).color)
            verifyReadable(item)
            item.setError("Failed to load.")
            verify(Qt.colorEqual(message(item).color, data.error), "error " + message(item).color)
            verifyReadable(item)
            // The other theme while the message shows.
            stage.Universal.theme = data.theme === Universal.Light ? Universal.Dark : Universal.Light
            verify(!Qt.colorEqual(message(item).color, data.error), "the colour stayed " + data.error)
            compare(message(item).color, item.colorError)
            verifyReadable(item)
        }

        function cleanup() {
            stage.Universal.theme = Universal.Light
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
