import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest
import "ToolTipChecks.js" as ToolTipChecks

// The text styles, SelectableText and ParameterText.
// The test case itself is invisible: the items under test live in a
// visible stage beside it, so that they render and get hover events.
Item {
    id: root

    width: 600
    height: 400

    Item {
        id: stage

        anchors.fill: parent
        Universal.theme: Universal.Light
    }

    Item {
        id: elsewhere

        focus: true
    }

    TestCase {
        id: testCase

        name: "TextStyles"
        when: windowShown

        Component {
            id: textNormal
            TextNormal {}
        }
        Component {
            id: textH1
            TextH1 {}
        }
        Component {
            id: textH2
            TextH2 {}
        }
        Component {
            id: textH3
            TextH3 {}
        }
        Component {
            id: textH3Caps
            TextH3Caps {}
        }
        Component {
            id: textButton
            TextButton {}
        }
        Component {
            id: selectableText
            SelectableText {}
        }
        Component {
            id: parameterText
            ParameterText {}
        }
        Component {
            id: plainText
            Text {
                textFormat: Text.PlainText
            }
        }
        // An item whose own Escape handling must never see a key its child took.
        Component {
            id: escapeWatcher
            FocusScope {
                property int escapes: 0
                property alias child: inner

                width: 300
                height: 40
                Keys.onEscapePressed: escapes += 1

                SelectableText {
                    id: inner

                    focus: true
                    text: "watched text"
                }
            }
        }

        property var session: null
        property var telemetry: null

        function init() {
            stage.Universal.theme = Universal.Light
            elsewhere.forceActiveFocus()
            mouseMove(root, root.width - 1, root.height - 1)
            tryVerify(function () { return !shownToolTip().visible })
        }

        function initTestCase() {
            session = TestHelper.addSession("controls", "TabFile.qml")
            verify(session, TestHelper.lastError)
        }

        function freshTelemetry() {
            telemetry = TestHelper.addTelemetry(session, {})
            verify(telemetry, TestHelper.lastError)
            return telemetry
        }

        function make(component, properties) {
            var item = createTemporaryObject(component, stage, properties || {})
            verify(item, "the component was not created")
            return item
        }

        // ---- the text styles ----

        function test_markup_data() {
            return [
                {tag: "TextNormal", component: textNormal, literal: true},
                {tag: "TextButton", component: textButton, literal: true},
                {tag: "TextH1", component: textH1, literal: false},
                {tag: "TextH2", component: textH2, literal: false},
                {tag: "TextH3", component: textH3, literal: false},
                {tag: "TextH3Caps", component: textH3Caps, literal: false}
            ]
        }

        // A text shown literally is as wide as the same characters in a plain
        // Text of its font; formatted, the tags vanish and only "x" is left.
        function test_markup(data) {
            var item = make(data.component, {text: "<b>x</b>"})
            var reference = make(plainText, {text: "<b>x</b>", font: item.font})
            verify(reference.contentWidth > 0)
            if (data.literal)
                compare(item.contentWidth, reference.contentWidth)
            else
                verify(item.contentWidth < reference.contentWidth / 2,
                       "formatted width " + item.contentWidth + " against literal " + reference.contentWidth)
            compare(item.text, "<b>x</b>")
        }

        function test_fonts_data() {
            return [
                {tag: "TextH1", component: textH1, font: Theme.H1Font},
                {tag: "TextH2", component: textH2, font: Theme.H2Font},
                {tag: "TextH3", component: textH3, font: Theme.H3Font},
                {tag: "TextH3Caps", component: textH3Caps, font: Theme.H3CapsFont},
                {tag: "TextNormal", component: textNormal, font: Theme.font},
                {tag: "SelectableText", component: selectableText, font: Theme.font},
                {tag: "ParameterText", component: parameterText, font: Theme.boldFont, parameter: true}
            ]
        }

        function test_fonts(data) {
            var item = make(data.component, data.parameter ? {parameter: null} : {})
            compare(item.font.family, data.font.family)
            compare(item.font.pointSize, data.font.pointSize)
            compare(item.font.weight, data.font.weight)
            compare(item.font.capitalization, data.font.capitalization)
            compare(item.font.underline, false)
            compare(item.font.italic, false)
        }

        function test_capsDrawsCapitals() {
            var caps = make(textH3Caps, {text: "Abc"})
            var upper = make(textH3, {text: "ABC", y: 60})
            waitForRendering(upper)
            compare(caps.width, upper.width)
            compare(caps.height, upper.height)
            verify(grabImage(caps).equals(grabImage(upper)), "TextH3Caps of Abc differs from TextH3 of ABC")
            compare(caps.text, "Abc")
            // And not just any two texts render alike.
            var lower = make(textH3, {text: "Abc", y: 120})
            waitForRendering(lower)
            verify(!grabImage(lower).equals(grabImage(upper)))
        }

        // One switch of the theme recolours every style at once.
        function test_themeSwitchRecolours() {
            var components = [textH1, textH2, textH3, textH3Caps, textNormal, selectableText]
            var items = components.map(function (c) { return make(c, {text: "Theme"}) })
            // Copies: a colour read from a property follows the property.
            var light = Qt.color(String(stage.Universal.baseHighColor))
            items.forEach(function (item) { compare(item.color, light) })
            stage.Universal.theme = Universal.Dark
            var dark = Qt.color(String(stage.Universal.baseHighColor))
            verify(!Qt.colorEqual(light, dark))
            items.forEach(function (item) { compare(item.color, dark) })
        }

        // A page's binding for one part of the font changes that part only.
        function test_fontPartKeepsTheRest_data() {
            var styles = [
                {type: "TextH1", font: Theme.H1Font},
                {type: "TextH2", font: Theme.H2Font},
                {type: "TextH3", font: Theme.H3Font},
                {type: "TextH3Caps", font: Theme.H3CapsFont},
                {type: "TextNormal", font: Theme.font},
                {type: "SelectableText", font: Theme.font},
                {type: "TextButton", font: Theme.font}
            ]
            var parts = [
                {part: "underline", value: true, keepsSize: true},
                {part: "pointSize", value: 20, keepsSize: false}
            ]
            var rows = []
            styles.forEach(function (style) {
                parts.forEach(function (part) {
                    rows.push({tag: style.type + " " + part.part, type: style.type, font: style.font,
                               part: part.part, value: part.value, keepsSize: part.keepsSize})
                })
            })
            return rows
        }

        function test_fontPartKeepsTheRest(data) {
            var item = Qt.createQmlObject("import Oscillarium; " + data.type + " { text: 'x'; font." + data.part
                                          + ": " + data.value + " }", stage, "fontPart")
            verify(item)
            compare(item.font[data.part], data.value)
            compare(item.font.family, data.font.family)
            compare(item.font.weight, data.font.weight)
            compare(item.font.capitalization, data.font.capitalization)
            if (data.keepsSize)
                compare(item.font.pointSize, data.font.pointSize)
            item.destroy()
        }

        // Bold on a style of normal weight: only the weight changes.
        function test_fontBoldKeepsTheRest() {
            var item = Qt.createQmlObject("import Oscillarium; SelectableText { text: 'x'; font.bold: true }", stage,
                                          "fontBold")
            compare(item.font.bold, true)
            compare(item.font.family, Theme.font.family)
            compare(item.font.pointSize, Theme.font.pointSize)
            item.destroy()
        }

        function test_wholeFontReplacesTheStyle() {
            var item = Qt.createQmlObject("import Oscillarium; TextNormal { text: 'x'; font: Theme.H1Font }", stage,
                                          "wholeFont")
            verify(item)
            compare(item.font.pointSize, Theme.H1Font.pointSize)
            compare(item.font.weight, Theme.H1Font.weight)
            item.destroy()
        }

        // ---- SelectableText ----

        function test_reselect_data() {
            return [
                {
                    tag: "selection kept over two updates",
                    act: function (item) {
                        item.select(0, 2)
                        item.text = "second text"
                        compare(item.selectedText, "second text")
                        item.text = "third one"
                    },
                    selected: "third one",
                    flag: true
                },
                {
                    tag: "only a cursor",
                    act: function (item) {
                        item.cursorPosition = 3
                        item.text = "second text"
                    },
                    selected: "",
                    flag: false
                },
                {
                    tag: "focus out and back",
                    act: function (item) {
                        item.select(0, 2)
                        elsewhere.forceActiveFocus()
                        item.forceActiveFocus()
                        item.text = "second text"
                    },
                    selected: "",
                    flag: false
                },
                {
                    tag: "replaced by an empty text",
                    act: function (item) {
                        item.select(0, 2)
                        item.text = ""
                    },
                    selected: "",
                    flag: false
                }
            ]
        }

        function test_reselect(data) {
            var item = make(selectableText, {text: "first text"})
            item.forceActiveFocus()
            verify(item.activeFocus)
            data.act(item)
            compare(item.selectedText, data.selected)
            compare(item.reselectOnTextChange, data.flag)
        }

        function test_escapeClearsSelectionAndStops() {
            var watcher = make(escapeWatcher)
            var item = watcher.child
            item.forceActiveFocus()
            item.select(2, 7)
            compare(item.selectedText, "tched")
            var cursor = item.cursorPosition
            keyClick(Qt.Key_Escape)
            compare(item.selectedText, "")
            compare(item.cursorPosition, cursor)
            compare(item.text, "watched text")
            compare(item.reselectOnTextChange, false)
            compare(watcher.escapes, 0)
            // Without a selection the key is taken as well.
            keyClick(Qt.Key_Escape)
            compare(watcher.escapes, 0)
        }

        // A user's handler of the same change runs beside the component's.
        function test_ownHandlersRunToo() {
            var item = Qt.createQmlObject("import Oscillarium; SelectableText { property int focusChanges: 0; "
                                          + "text: 'abc'; onActiveFocusChanged: focusChanges += 1 }", stage, "handlers")
            item.forceActiveFocus()
            item.select(0, 1)
            compare(item.reselectOnTextChange, true)
            elsewhere.forceActiveFocus()
            compare(item.focusChanges, 2)
            compare(item.reselectOnTextChange, false)
            item.destroy()
        }

        // ---- ParameterText ----

        function shownToolTip() {
            return testCase.ToolTip.toolTip
        }

        function test_parameterTextWithoutParameter() {
            var item = make(parameterText, {parameter: null})
            compare(item.text, "---")
            compare(item.color, item.alertColor)
            compare(item.alertColor, Qt.color("red"))
            mouseMove(item, 2, 2)
            ToolTipChecks.checkNeverShows(testCase, shownToolTip(), 1000)
        }

        function test_parameterTextStates_data() {
            return [
                {tag: "no value yet", value: undefined, alert: false, enabled: true, text: "", color: "accent"},
                {tag: "a value", value: 12.5, alert: false, enabled: true, text: "12.5", color: "accent"},
                {tag: "alert", value: 12.5, alert: true, enabled: true, text: "12.5", color: "alert"},
                {tag: "alert, disabled parent", value: 12.5, alert: true, enabled: false, text: "", color: "accent"},
                {tag: "disabled parent", value: 12.5, alert: false, enabled: false, text: "", color: "accent"}
            ]
        }

        function test_parameterTextStates(data) {
            var spec = {name: "Level", type: "number"}
            if (data.value !== undefined)
                spec.value = data.value
            var parameter = TestHelper.addParameter(freshTelemetry(), spec)
            verify(parameter, TestHelper.lastError)
            var holder = createTemporaryQmlObject("import QtQuick; Item { width: 200; height: 40 }", stage)
            var item = createTemporaryObject(parameterText, holder, {parameter: parameter, alert: data.alert,
                                                                      alertColor: "#123456"})
            holder.enabled = data.enabled
            compare(item.text, data.text)
            compare(item.color, data.color === "alert" ? Qt.color("#123456") : stage.Universal.accent)
            // Enabled again, it shows the value.
            holder.enabled = true
            compare(item.text, parameter.valueFormatted)
        }

        function test_parameterTextFollowsTheValue() {
            var parameter = TestHelper.addParameter(freshTelemetry(), {name: "Level", type: "number", value: 1})
            var item = make(parameterText, {parameter: parameter})
            compare(item.text, parameter.valueFormatted)
            verify(TestHelper.setParameterValue(parameter, 2.25))
            compare(item.text, parameter.valueFormatted)
            verify(item.text.indexOf("2.25") === 0, item.text)
            compare(item.font.bold, true)
        }

        function test_parameterTextToolTip() {
            var parameter = TestHelper.addParameter(freshTelemetry(), {name: "Level", type: "number", value: 1})
            var item = make(parameterText, {parameter: parameter})
            mouseMove(item, 2, 2)
            ToolTipChecks.checkShows(testCase, shownToolTip(), "Level parameter", Date.now(), 1000, 5000)
        }

        function test_parameterDeletedWhileShown() {
            var parameter = TestHelper.addParameter(freshTelemetry(), {name: "Level", type: "number", value: 3})
            var item = make(parameterText, {parameter: parameter})
            verify(item.text !== "---")
            TestHelper.deleteTelemetry(session)
            compare(item.parameter, null)
            compare(item.text, "---")
            compare(item.color, item.alertColor)
        }

        function test_parameterIsRequired() {
            var errors = ""
            try {
                Qt.createQmlObject("import Oscillarium; ParameterText {}", stage, "withoutParameter")
            } catch (e) {
                errors = e.qmlErrors.map(function (x) { return x.message }).join("; ")
            }
            verify(errors.indexOf("Required property parameter was not initialized") >= 0, errors)
        }
    }
}
