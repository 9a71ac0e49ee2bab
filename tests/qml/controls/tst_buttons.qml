import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtTest
import Oscillarium
import "ToolTipChecks.js" as ToolTipChecks

// TextButton, IconTextButton and ImageOfIcon. The test case itself is
// invisible: the items under test live in a visible stage beside it.
Item {
    id: root

    width: 600
    height: 400

    // Grey, so that black and white glyphs both stand out from it.
    Rectangle {
        id: stage

        anchors.fill: parent
        color: "#808080"
        Universal.theme: Universal.Light
    }

    TestCase {
        id: testCase

        name: "Buttons"
        when: windowShown

        Component {
            id: textButton
            TextButton {
                property int clicks: 0
                property int middleClicks: 0

                text: "Open the file"
                onClicked: clicks += 1
                onMiddleClicked: middleClicks += 1
            }
        }
        Component {
            id: iconTextButton
            IconTextButton {
                property int clicks: 0
                property int middleClicks: 0

                text: "Open Telemetry..."
                onClicked: clicks += 1
                onMiddleClicked: middleClicks += 1
            }
        }
        Component {
            id: imageOfIcon
            ImageOfIcon {
                name: "x-small"
                size: 32
            }
        }
        // A right-button area under the text: what a page adds for a
        // context menu; it must get the right clicks the text leaves.
        Component {
            id: withContextArea
            Item {
                property int rightClicks: 0
                property alias button: inner

                width: inner.width
                height: inner.height
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: rightClicks += 1
                }
                TextButton {
                    id: inner

                    property int clicks: 0
                    property int middleClicks: 0

                    text: "Recent port"
                    onClicked: clicks += 1
                    onMiddleClicked: middleClicks += 1
                }
            }
        }

        function shownToolTip() {
            return testCase.ToolTip.toolTip
        }

        function init() {
            stage.Universal.theme = Universal.Light
            mouseMove(root, root.width - 1, root.height - 1)
            tryVerify(function () { return !shownToolTip().visible })
        }

        function make(component, properties) {
            var item = createTemporaryObject(component, stage, properties || {})
            verify(item, "the component was not created")
            return item
        }

        // ---- TextButton ----

        function test_clicks_data() {
            return [
                {tag: "left", button: Qt.LeftButton, modifiers: Qt.NoModifier, clicks: 1, middle: 0},
                {tag: "Ctrl+left", button: Qt.LeftButton, modifiers: Qt.ControlModifier, clicks: 0, middle: 1},
                {tag: "middle", button: Qt.MiddleButton, modifiers: Qt.NoModifier, clicks: 0, middle: 1},
                {tag: "Ctrl+middle", button: Qt.MiddleButton, modifiers: Qt.ControlModifier, clicks: 0, middle: 1},
                {tag: "Shift+left", button: Qt.LeftButton, modifiers: Qt.ShiftModifier, clicks: 1, middle: 0},
                {tag: "Alt+left", button: Qt.LeftButton, modifiers: Qt.AltModifier, clicks: 1, middle: 0},
                {tag: "Shift+middle", button: Qt.MiddleButton, modifiers: Qt.ShiftModifier, clicks: 0, middle: 1},
                {tag: "right", button: Qt.RightButton, modifiers: Qt.NoModifier, clicks: 0, middle: 0, right: 1}
            ]
        }

        function test_clicks(data) {
            var holder = make(withContextArea)
            var button = holder.button
            mouseClick(button, button.width / 2, button.height / 2, data.button, data.modifiers)
            compare(button.clicks, data.clicks)
            compare(button.middleClicks, data.middle)
            compare(holder.rightClicks, data.right || 0)
        }

        function test_hoverLook() {
            var button = make(textButton)
            var plain = Qt.color(String(button.color))
            compare(plain, stage.Universal.baseHighColor)
            compare(button.accentColor, stage.Universal.accent)
            compare(button.font.underline, false)

            button.highlighted = true
            compare(button.hovered, false)
            compare(button.color, button.accentColor)
            compare(button.font.underline, true)
            button.highlighted = false
            compare(button.color, plain)
            compare(button.font.underline, false)

            mouseMove(button, 2, 2)
            compare(button.hovered, true)
            compare(button.color, button.accentColor)
            compare(button.font.underline, true)
            mouseMove(root, root.width - 1, root.height - 1)
            compare(button.hovered, false)
            compare(button.color, plain)
            compare(button.font.underline, false)
            // The family and size of the style stay through the look.
            compare(button.font.family, Theme.font.family)
            compare(button.font.pointSize, Theme.font.pointSize)
        }

        // A colour the page gave comes back when the look ends.
        function test_hoverLookRestoresPageColour() {
            var button = make(textButton, {color: "#00aa00"})
            button.highlighted = true
            compare(button.color, button.accentColor)
            button.highlighted = false
            compare(button.color, Qt.color("#00aa00"))
        }

        function test_emptyToolTipNeverShows() {
            var button = make(textButton)
            mouseMove(button, 2, 2)
            ToolTipChecks.checkNeverShows(testCase, shownToolTip(), 1000)
        }

        // No time-out: it stays past the 5000 ms of other tooltips.
        function test_toolTipStays() {
            var button = Qt.createQmlObject("import QtQuick.Controls; import Oscillarium; "
                                            + "TextButton { text: 'link'; ToolTip.text: 'Open it' }", stage, "tip")
            mouseMove(button, 2, 2)
            ToolTipChecks.checkShows(testCase, shownToolTip(), "Open it", Date.now(), 1000, 0, 5500)
            button.destroy()
        }

        function test_accessibleAsLink() {
            var button = make(textButton)
            compare(button.Accessible.role, Accessible.Link)
            compare(button.Accessible.name, "Open the file")
        }

        // ---- IconTextButton ----

        function test_iconShownOnlyWithName() {
            var row = make(iconTextButton)
            var icon = findChild(row, "icon")
            var text = findChild(row, "text")
            verify(icon && text)
            compare(icon.visible, false)
            waitForItemPolished(row)
            compare(text.x, 0)

            row.iconName = "x-small"
            compare(icon.visible, true)
            compare(row.iconSize, Theme.em(1.25))
            waitForItemPolished(row)
            compare(icon.width, row.iconSize)
            compare(icon.height, row.iconSize)
            verify(text.x >= icon.width, "the text overlaps the icon")

            row.iconSize = 24
            waitForItemPolished(row)
            compare(icon.width, 24)
        }

        function test_longTextIsOneElidedLine() {
            var row = make(iconTextButton, {iconName: "x-small", width: 120,
                                            text: "A link text far wider than the row that holds it"})
            var text = findChild(row, "text")
            waitForItemPolished(row)
            compare(text.lineCount, 1)
            verify(text.truncated, "the text was not elided")
            verify(text.x + text.width <= row.width + 0.5, "the text runs out of the row")
        }

        function test_onlyTheTextReacts() {
            var row = make(iconTextButton, {iconName: "x-small"})
            var icon = findChild(row, "icon")
            waitForItemPolished(row)
            mouseMove(icon, icon.width / 2, icon.height / 2)
            compare(row.hovered, false)
            mouseClick(icon, icon.width / 2, icon.height / 2)
            mouseClick(icon, icon.width / 2, icon.height / 2, Qt.MiddleButton)
            compare(row.clicks, 0)
            compare(row.middleClicks, 0)

            var text = findChild(row, "text")
            mouseMove(text, 3, 3)
            compare(row.hovered, true)
            compare(text.color, stage.Universal.accent)
            compare(text.font.underline, true)
            mouseClick(text, 3, 3)
            mouseClick(text, 3, 3, Qt.MiddleButton)
            mouseClick(text, 3, 3, Qt.LeftButton, Qt.ControlModifier)
            compare(row.clicks, 1)
            compare(row.middleClicks, 2)
        }

        function test_tooltipText() {
            var row = make(iconTextButton, {tooltipText: "Opens a telemetry file"})
            mouseMove(findChild(row, "text"), 3, 3)
            ToolTipChecks.checkShows(testCase, shownToolTip(), "Opens a telemetry file", Date.now(), 1000, 0, 0)
        }

        // ---- ImageOfIcon ----

        function test_requiredProperties_data() {
            return [
                {tag: "without name", qml: "ImageOfIcon { size: 16 }", property: "name"},
                {tag: "without size", qml: "ImageOfIcon { name: 'x-small' }", property: "size"}
            ]
        }

        function test_requiredProperties(data) {
            var errors = ""
            try {
                Qt.createQmlObject("import Oscillarium; " + data.qml, stage, "required")
            } catch (e) {
                errors = e.qmlErrors.map(function (x) { return x.message }).join("; ")
            }
            verify(errors.indexOf("Required property " + data.property + " was not initialized") >= 0, errors)
        }

        function test_takesNoInput() {
            var icon = make(imageOfIcon)
            compare(icon.enabled, false)
            compare(icon.focusPolicy, Qt.NoFocus)
            compare(icon.background, null)
            compare(icon.width, 32)
            compare(icon.height, 32)
        }

        // The cross of the stand-in "x-small" runs through the centre of the
        // square; its own colour is black.
        function test_tint_data() {
            return [
                {tag: "transparent keeps the glyph's colour", color: "transparent", theme: Universal.Light,
                 expected: "#000000"},
                {tag: "a tint", color: "#ff0000", theme: Universal.Light, expected: "#ff0000"},
                {tag: "default light", color: undefined, theme: Universal.Light, expected: "#000000"},
                {tag: "default dark", color: undefined, theme: Universal.Dark, expected: "#ffffff"}
            ]
        }

        function test_tint(data) {
            stage.Universal.theme = data.theme
            var properties = data.color === undefined ? {} : {color: data.color}
            var icon = make(imageOfIcon, properties)
            waitForRendering(icon)
            var image = grabImage(icon)
            var centre = image.pixel(16, 16)
            verify(centre.a > 0.9, "no glyph at the centre: " + centre)
            verify(Qt.colorEqual(Qt.rgba(centre.r, centre.g, centre.b, 1), data.expected),
                   "centre " + centre + ", expected " + data.expected)
            // The left edge lies outside the glyph: the stage shows.
            verify(Qt.colorEqual(image.pixel(1, 16), stage.color), "glyph at the edge: " + image.pixel(1, 16))
        }
    }
}
