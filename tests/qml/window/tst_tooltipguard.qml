import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import "../controls/ToolTipChecks.js" as ToolTipChecks

// The tool tip goes with a click and stays away until the pointer moves on,
// and comes again for the next control; without the guard the tip stays
// over what lies below the control clicked.
Item {
    id: root

    width: 400
    height: 320

    ToolTipGuard {
        id: guard

        toolTip: first.ToolTip.toolTip
    }

    component TipButton: Button {
        width: 140
        ToolTip.text: text + " tip"
        ToolTip.visible: hovered
        ToolTip.delay: 300
        ToolTip.timeout: 0
    }

    TipButton {
        id: first

        x: 20
        y: 20
        text: "First"
    }
    TipButton {
        id: second

        x: 20
        y: 160
        text: "Second"
    }
    TestCase {
        id: testCase

        name: "ToolTipGuard"
        when: windowShown

        readonly property var tip: first.ToolTip.toolTip

        function init() {
            mouseMove(root, 300, 300)
            tryVerify(() => !tip.visible, 5000, "a tip stayed from before")
        }

        function test_aClickedControlsTipGoesUntilThePointerMovesOn_data() {
            return [{"tag": "guarded", "guarded": true}, {"tag": "unguarded", "guarded": false}]
        }
        function test_aClickedControlsTipGoesUntilThePointerMovesOn(data) {
            guard.window = data.guarded ? root.Window.window : null
            mouseMove(first, 10, 10)
            tryVerify(() => tip.visible && tip.text === "First tip", 5000, "no tip on a resting pointer")
            mouseClick(first, 10, 10)
            if (!data.guarded) {
                // The click leaves it where it covers what lies below.
                wait(1000)
                verify(tip.visible)
                return
            }
            // Gone at once, but for its closing fade.
            tryVerify(() => !tip.visible, 1000, "the tip stayed after the click")
            verify(guard.quiet)
            ToolTipChecks.checkNeverShows(testCase, tip, 300)
            // Moved on, the next control's tip comes again.
            mouseMove(second, 10, 10)
            verify(!guard.quiet)
            tryVerify(() => tip.visible && tip.text === "Second tip", 5000, "no tip after moving on")
        }
    }
}
