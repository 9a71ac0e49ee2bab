import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import "../controls/ToolTipChecks.js" as ToolTipChecks

// The two looks of the status bar's entries: StatusBarButton (shaded when
// hovered or pressed, underlined when hovered or focused, reached by Tab
// only) and StatusBarText (none of that). The entries live on a pane
// coloured as the bar is, beside the invisible test case.
Item {
    id: root

    width: 600
    height: 200

    Pane {
        id: stage

        anchors.fill: parent
        padding: 0
        font: Theme.font
        Universal.background: Universal.color(Universal.Cobalt)
        Universal.foreground: "white"

        // Something to take the focus from, and to move it on from by Tab.
        Button {
            id: before

            x: 400
            text: "before"
        }
    }

    TestCase {
        id: testCase

        name: "StatusBarStyles"
        when: windowShown

        Component {
            id: buttonComponent

            StatusBarButton {
                property int clicks: 0

                y: 60
                height: 40
                text: "Act"
                icon.name: "warning2"
                onClicked: clicks += 1
            }
        }

        Component {
            id: textComponent

            StatusBarText {
                property int clicks: 0

                y: 60
                height: 40
                text: "State"
                onClicked: clicks += 1
            }
        }

        function make(component, properties) {
            const item = createTemporaryObject(component, stage.contentItem, properties || {})
            verify(item, "not created")
            return item
        }

        function shade(item) {
            const overlays = item.background.children
            return overlays.length > 0 ? overlays[0] : null
        }

        function shownToolTip() {
            return testCase.ToolTip.toolTip
        }

        function awayFromEverything() {
            mouseMove(root, root.width - 1, root.height - 1)
        }

        function init() {
            awayFromEverything()
            tryVerify(() => !shownToolTip().visible)
        }

        // ---- what both share ----

        function test_commonSettings_data() {
            return [{tag: "button", component: buttonComponent, focusPolicy: Qt.TabFocus},
                    {tag: "text", component: textComponent, focusPolicy: Qt.NoFocus}]
        }

        function test_commonSettings(data) {
            const item = make(data.component)
            verify(waitForItemPolished(item))
            compare(item.flat, true)
            compare(item.display, AbstractButton.TextBesideIcon)
            compare(item.topPadding, 0)
            compare(item.bottomPadding, 0)
            compare(item.leftPadding, Theme.em(1 / 2))
            compare(item.rightPadding, Theme.em(1 / 2))
            compare(item.focusPolicy, data.focusPolicy)
            compare(item.backgroundColor, Qt.color("transparent"))
            compare(item.background.implicitWidth, 10)
            compare(item.background.implicitHeight, 10)
            compare(item.background.width, item.width)
            compare(item.background.height, item.height)
            // The surroundings' font and foreground.
            compare(item.font.family, Theme.font.family)
            compare(item.font.pointSize, Theme.font.pointSize)
            compare(item.contentItem.color, Qt.color("white"))
            compare(item.icon.color, Qt.color("white"))
        }

        // ---- StatusBarButton ----

        function test_shading_data() {
            return [
                {tag: "resting", hover: false, press: false, enabled: true, shade: null},
                {tag: "hovered", hover: true, press: false, enabled: true, shade: "white", opacity: 0.2},
                {tag: "hovered, disabled", hover: true, press: false, enabled: false, shade: null},
                {tag: "pressed", hover: true, press: true, enabled: true, shade: "black", opacity: 0.4},
            ]
        }

        function test_shading(data) {
            const button = make(buttonComponent, {enabled: data.enabled, backgroundColor: "#DA1021"})
            if (data.hover)
                mouseMove(button, button.width / 2, button.height / 2)
            if (data.press)
                mousePress(button, button.width / 2, button.height / 2)
            const overlay = shade(button)
            verify(overlay !== null)
            compare(button.background.color, Qt.color("#DA1021"))
            if (data.shade === null) {
                compare(overlay.visible, false)
            } else {
                compare(overlay.visible, true)
                compare(overlay.color, Qt.color(data.shade))
                compare(overlay.opacity, data.opacity)
                compare(overlay.width, button.width)
                compare(overlay.height, button.height)
            }
            if (data.press)
                mouseRelease(button, button.width / 2, button.height / 2)
        }

        function test_underlinedWhileHovered() {
            const button = make(buttonComponent)
            compare(button.font.underline, false)
            mouseMove(button, 5, 5)
            compare(button.font.underline, true)
            awayFromEverything()
            compare(button.font.underline, false)
            // Only the underline changes.
            compare(button.font.family, Theme.font.family)
        }

        function test_tabFocusUnderlinesAndAClickDoesNot() {
            const button = make(buttonComponent)
            before.forceActiveFocus()
            mouseClick(button)
            compare(button.clicks, 1)
            compare(button.activeFocus, false)
            compare(before.activeFocus, true)
            awayFromEverything()
            compare(button.font.underline, false)

            keyClick(Qt.Key_Tab)
            compare(button.activeFocus, true)
            compare(button.font.underline, true)
            keyClick(Qt.Key_Tab)
            compare(button.activeFocus, false)
            compare(button.font.underline, false)
        }

        function test_toolTipOfAButton_data() {
            return [
                {tag: "shown", text: "Click to act", opacity: 1, shows: true},
                {tag: "transparent", text: "Click to act", opacity: 0, shows: false},
                {tag: "empty text", text: "", opacity: 1, shows: false},
            ]
        }

        function test_toolTipOfAButton(data) {
            const button = make(buttonComponent, {opacity: data.opacity})
            // The entries give the delay; the styles keep it.
            button.ToolTip.text = data.text
            button.ToolTip.delay = 300
            mouseMove(button, 5, 5)
            compare(button.hovered, true)
            if (data.shows)
                ToolTipChecks.checkShows(testCase, shownToolTip(), data.text, Date.now(), 300, 0, 300)
            else
                ToolTipChecks.checkNeverShows(testCase, shownToolTip(), 300)
        }

        // ---- StatusBarText ----

        function test_aTextIsNeverUnderlinedOrShaded() {
            const text = make(textComponent, {backgroundColor: "#DA1021"})
            compare(shade(text), null)
            mouseMove(text, 5, 5)
            compare(text.hovered, true)
            compare(text.font.underline, false)
            mousePress(text, 5, 5)
            compare(text.font.underline, false)
            compare(text.background.color, Qt.color("#DA1021"))
            mouseRelease(text, 5, 5)
            compare(text.clicks, 1)
            // Never focused, not even by Tab.
            compare(text.activeFocus, false)
            before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            compare(text.activeFocus, false)
            compare(text.font.underline, false)
        }

        function test_toolTipOfAText_data() {
            return [{tag: "shown", text: "Device state", shows: true},
                    {tag: "empty text", text: "", shows: false}]
        }

        function test_toolTipOfAText(data) {
            const text = make(textComponent)
            text.ToolTip.text = data.text
            text.ToolTip.delay = 300
            mouseMove(text, 5, 5)
            if (data.shows)
                ToolTipChecks.checkShows(testCase, shownToolTip(), data.text, Date.now(), 300, 0, 300)
            else
                ToolTipChecks.checkNeverShows(testCase, shownToolTip(), 300)
        }

        // ---- the background colour ----

        function test_backgroundColour_data() {
            return [{tag: "button, transparent", component: buttonComponent, color: "transparent"},
                    {tag: "button, red", component: buttonComponent, color: "#DA1021"},
                    {tag: "text, transparent", component: textComponent, color: "transparent"},
                    {tag: "text, red", component: textComponent, color: "#DA1021"}]
        }

        // A corner of the entry, away from its icon and text.
        function test_backgroundColour(data) {
            const item = make(data.component, {backgroundColor: data.color})
            waitForRendering(item)
            const image = grabImage(item)
            const corner = image.pixel(1, 1)
            const expected = data.color === "transparent" ? Universal.color(Universal.Cobalt) : Qt.color(data.color)
            verify(Qt.colorEqual(Qt.rgba(corner.r, corner.g, corner.b, 1), expected),
                   "corner " + corner + ", expected " + expected)
        }
    }
}
