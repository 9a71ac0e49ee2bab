import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import "ToolTipChecks.js" as ToolTipChecks

// TextFieldNormal and TextFieldX. The test case itself is invisible: the
// fields live in a visible stage beside it.
Item {
    id: root

    width: 600
    height: 400

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    Item {
        id: elsewhere

        focus: true
    }

    TestCase {
        id: testCase

        name: "TextFields"
        when: windowShown

        Component {
            id: normalField
            TextFieldNormal {
                property int edits: 0
                property int escapes: 0

                width: 200
                text: "value"
                onTextEdited: edits += 1
                Keys.onEscapePressed: escapes += 1
            }
        }
        Component {
            id: xField
            TextFieldX {
                property int edits: 0
                property int clears: 0
                property int escapes: 0
                property var textsSeenByCleared: []

                width: 200
                text: "value"
                onTextEdited: edits += 1
                onCleared: {
                    clears += 1
                    textsSeenByCleared.push(text)
                }
                Keys.onEscapePressed: escapes += 1
            }
        }
        // Three fields in a row; the first sends Tab and Backtab to the last.
        Component {
            id: navigatingFields
            Row {
                readonly property alias first: first
                readonly property alias middle: middle
                readonly property alias last: last

                TextFieldX {
                    id: first

                    width: 100
                    KeyNavigation.tab: last
                    KeyNavigation.backtab: last
                }
                TextFieldX {
                    id: middle

                    width: 100
                }
                TextFieldX {
                    id: last

                    width: 100
                }
            }
        }
        // A page's binding on text.
        Component {
            id: boundField
            TextFieldX {
                property string source: "first"

                width: 200
                text: source
            }
        }

        function shownToolTip() {
            return testCase.ToolTip.toolTip
        }

        function init() {
            stage.Universal.theme = Universal.Light
            elsewhere.forceActiveFocus()
            mouseMove(root, root.width - 1, root.height - 1)
            tryVerify(function () { return !shownToolTip().visible })
        }

        function make(component, properties) {
            var item = createTemporaryObject(component, stage, properties || {})
            verify(item, "the component was not created")
            return item
        }

        function inner(wrapper) {
            var field = findChild(wrapper, "field")
            verify(field, "no inner field")
            return field
        }

        // ---- colours ----

        function colourRows() {
            var states = [
                {state: "enabled", enabled: true, focused: false, hovered: false},
                {state: "disabled", enabled: false, focused: false, hovered: false},
                {state: "focused", enabled: true, focused: true, hovered: false},
                {state: "hovered", enabled: true, focused: false, hovered: true},
                {state: "focused and hovered", enabled: true, focused: true, hovered: true}
            ]
            var themes = [{name: "light", theme: Universal.Light}, {name: "dark", theme: Universal.Dark}]
            var rows = []
            themes.forEach(function (theme) {
                states.forEach(function (s) {
                    rows.push({tag: s.state + ", " + theme.name, theme: theme.theme, enabled: s.enabled,
                               focused: s.focused, hovered: s.hovered})
                })
            })
            return rows
        }

        // What the rules say, from the stage's theme values.
        function expectedColours(data, textWhileDisabled) {
            var u = stage.Universal
            var fill = !data.enabled ? u.chromeDisabledHighColor
                                     : data.focused ? Qt.tint(u.altHighColor, "#2BFFFFFF") : u.altHighColor
            var border = data.focused ? u.accent : data.hovered ? u.baseMediumColor : u.baseMediumLowColor
            var text = data.enabled ? u.baseHighColor : textWhileDisabled
            return {fill: fill, border: border, borderWidth: data.enabled ? 2 : 0, text: text}
        }

        function putInState(wrapper, data) {
            wrapper.enabled = data.enabled
            if (data.focused) {
                wrapper.forceActiveFocus()
                verify(wrapper.activeFocus && inner(wrapper).activeFocus)
            }
            if (data.hovered)
                mouseMove(wrapper, 10, wrapper.height / 2)
            compare(inner(wrapper).hovered, data.hovered)
        }

        function checkColours(wrapper, expected) {
            var background = inner(wrapper).background
            verify(Qt.colorEqual(background.color, expected.fill), "fill " + background.color + ", expected "
                   + expected.fill)
            compare(background.border.width, expected.borderWidth)
            if (expected.borderWidth > 0)
                verify(Qt.colorEqual(background.border.color, expected.border), "border " + background.border.color
                       + ", expected " + expected.border)
            verify(Qt.colorEqual(inner(wrapper).color, expected.text), "text " + inner(wrapper).color
                   + ", expected " + expected.text)
        }

        function test_normalColours_data() {
            return colourRows()
        }

        function test_normalColours(data) {
            stage.Universal.theme = data.theme
            var wrapper = make(normalField)
            putInState(wrapper, data)
            checkColours(wrapper, expectedColours(data, stage.Universal.chromeDisabledLowColor))
            compare(wrapper.defaultTextColor, stage.Universal.baseHighColor)
            compare(inner(wrapper).placeholderTextColor, stage.Universal.chromeDisabledLowColor)
        }

        function test_xColours_data() {
            return colourRows()
        }

        // A disabled TextFieldX keeps its text colour.
        function test_xColours(data) {
            stage.Universal.theme = data.theme
            var wrapper = make(xField)
            putInState(wrapper, data)
            checkColours(wrapper, expectedColours(data, stage.Universal.baseHighColor))
            compare(wrapper.textColor, stage.Universal.baseHighColor)
            compare(inner(wrapper).placeholderTextColor, stage.Universal.chromeDisabledLowColor)
        }

        function test_fontByParts_data() {
            return [{tag: "TextFieldNormal", component: normalField}, {tag: "TextFieldX", component: xField}]
        }

        // A page's bold keeps the theme's family and size in the field.
        function test_fontByParts(data) {
            var wrapper = make(data.component)
            compare(inner(wrapper).font.family, Theme.font.family)
            compare(inner(wrapper).font.pointSize, Theme.font.pointSize)
            wrapper.font.bold = true
            compare(inner(wrapper).font.bold, true)
            compare(inner(wrapper).font.family, Theme.font.family)
            compare(inner(wrapper).font.pointSize, Theme.font.pointSize)
        }

        // ---- tooltips ----

        function test_emptyToolTipsNeverShow_data() {
            return [{tag: "TextFieldNormal", component: normalField}, {tag: "TextFieldX", component: xField}]
        }

        function test_emptyToolTipsNeverShow(data) {
            var wrapper = make(data.component)
            mouseMove(wrapper, 10, wrapper.height / 2)
            ToolTipChecks.checkNeverShows(testCase, shownToolTip(), 1000)
        }

        function test_fieldToolTips_data() {
            return [
                {tag: "TextFieldNormal", component: normalField, property: "tooltip"},
                {tag: "TextFieldX", component: xField, property: "inputTooltip"}
            ]
        }

        function test_fieldToolTips(data) {
            var properties = {}
            properties[data.property] = "What goes here"
            var wrapper = make(data.component, properties)
            mouseMove(wrapper, 10, wrapper.height / 2)
            ToolTipChecks.checkShows(testCase, shownToolTip(), "What goes here", Date.now(), 1000, 5000)
        }

        // What a screen reader calls the field: its own name, else the
        // tooltip, else the placeholder.
        function test_normalAccessibleName_data() {
            return [
                {tag: "placeholder", properties: {placeholderText: "Port"}, name: "Port"},
                {tag: "tooltip", properties: {placeholderText: "Port", tooltip: "Serial port"}, name: "Serial port"},
                {tag: "own name", properties: {placeholderText: "Port", tooltip: "Serial port", accessibleName: "Mask"},
                 name: "Mask"}
            ]
        }
        function test_normalAccessibleName(data) {
            var wrapper = make(normalField)
            for (var key in data.properties)
                wrapper[key] = data.properties[key]
            compare(findChild(wrapper, "field").Accessible.name, data.name)
        }

        function test_clearButtonToolTip() {
            var wrapper = make(xField)
            compare(wrapper.toolTip, "Clear contents")
            wrapper.toolTip = "Clear search"
            var button = findChild(wrapper, "clearButton")
            compare(button.Accessible.name, "Clear search")
            mouseMove(button, button.width / 2, button.height / 2)
            ToolTipChecks.checkShows(testCase, shownToolTip(), "Clear search", Date.now(), 1000, 5000)
        }

        // ---- TextFieldX ----

        function test_clearButtonShows_data() {
            return [
                {tag: "enabled with text", enabled: true, text: "abc", readOnly: false, shown: true},
                {tag: "read-only with text", enabled: true, text: "abc", readOnly: true, shown: true},
                {tag: "empty", enabled: true, text: "", readOnly: false, shown: false},
                {tag: "disabled with text", enabled: false, text: "abc", readOnly: false, shown: false}
            ]
        }

        function test_clearButtonShows(data) {
            var wrapper = make(xField, {text: data.text, readOnly: data.readOnly})
            wrapper.enabled = data.enabled
            var button = findChild(wrapper, "clearButton")
            compare(button.visible, data.shown)
            compare(button.focusPolicy, Qt.NoFocus)
            if (data.shown) {
                compare(button.width, button.height)
                verify(button.x + button.width <= wrapper.width + 0.5, "the button is not at the right end")
            }
        }

        function test_implicitHeightKeptWhenTheButtonHides() {
            var wrapper = make(xField)
            var button = findChild(wrapper, "clearButton")
            var height = wrapper.implicitHeight
            compare(height, button.implicitHeight)
            wrapper.text = ""
            compare(button.visible, false)
            compare(wrapper.implicitHeight, height)
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_A)
            compare(wrapper.text, "a")
            compare(button.visible, true)
            compare(wrapper.implicitHeight, height)
        }

        function test_clickClears_data() {
            return [{tag: "editable", readOnly: false}, {tag: "read-only", readOnly: true}]
        }

        function test_clickClears(data) {
            var wrapper = make(xField, {readOnly: data.readOnly})
            wrapper.forceActiveFocus()
            var button = findChild(wrapper, "clearButton")
            mouseClick(button)
            compare(wrapper.text, "")
            compare(wrapper.clears, 1)
            compare(wrapper.textsSeenByCleared, [""])
            compare(wrapper.edits, 0)
            verify(inner(wrapper).activeFocus, "the click took the focus from the field")
            compare(button.visible, false)
        }

        function test_escapeClears_data() {
            return [{tag: "with text", text: "abc"}, {tag: "empty", text: ""}]
        }

        function test_escapeClears(data) {
            var wrapper = make(xField, {text: data.text})
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(wrapper.text, "")
            compare(wrapper.clears, 0)
            compare(wrapper.edits, 0)
            compare(wrapper.escapes, 0)
        }

        function test_bindingSurvivesEscapeNotTheClick() {
            var wrapper = make(boundField)
            compare(wrapper.text, "first")
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(wrapper.text, "")
            wrapper.source = "second"
            compare(wrapper.text, "second")
            mouseClick(findChild(wrapper, "clearButton"))
            compare(wrapper.text, "")
            wrapper.source = "third"
            compare(wrapper.text, "")
        }

        function test_disabledTakesNothing() {
            var wrapper = make(xField)
            wrapper.enabled = false
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            mouseClick(wrapper, wrapper.width - 5, wrapper.height / 2)
            compare(wrapper.text, "value")
            compare(wrapper.clears, 0)
        }

        function test_escapeLeftToTheWrapper() {
            var wrapper = make(xField, {clearOnEscape: false})
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(wrapper.escapes, 1)
            compare(wrapper.text, "value")
        }

        function test_tabGoesWhereTheWrapperSends() {
            var row = make(navigatingFields)
            row.first.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(row.last.activeFocus)
            row.first.forceActiveFocus()
            keyClick(Qt.Key_Backtab)
            verify(row.last.activeFocus)
            // Without a word from the wrapper, the usual order.
            row.middle.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(row.last.activeFocus)
        }

        function test_xAccessibleName_data() {
            return [
                {tag: "placeholder", properties: {placeholderText: "Hint"}, name: "Hint"},
                {tag: "tooltip", properties: {placeholderText: "Hint", inputTooltip: "Tip"}, name: "Tip"},
                {tag: "own name", properties: {placeholderText: "Hint", inputTooltip: "Tip", accessibleName: "Name"},
                 name: "Name"},
            ]
        }

        function test_xAccessibleName(data) {
            var wrapper = make(xField, data.properties)
            compare(inner(wrapper).Accessible.name, data.name)
        }

        // ---- TextFieldNormal ----

        function test_escapeGoesToTheWrapper() {
            var wrapper = make(normalField)
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(wrapper.escapes, 1)
            compare(wrapper.text, "value")
        }

        function test_backgroundColourSetsBothFills() {
            var wrapper = make(normalField, {backgroundColor: "#336699"})
            var background = inner(wrapper).background
            compare(background.color, Qt.color("#336699"))
            wrapper.forceActiveFocus()
            compare(background.color, Qt.tint("#336699", "#2BFFFFFF"))
        }

        function test_transparentField() {
            var wrapper = make(normalField, {backgroundColor: "transparent", focusedBackgroundColor: "transparent"})
            var background = inner(wrapper).background
            compare(background.color.a, 0)
            wrapper.forceActiveFocus()
            compare(background.color.a, 0)
        }

        function test_editingFunctions() {
            var wrapper = make(normalField, {text: "abcdef"})
            wrapper.select(1, 3)
            compare(inner(wrapper).selectedText, "bc")
            compare(wrapper.selectionStart, 1)
            compare(wrapper.selectionEnd, 3)
            wrapper.deselect()
            compare(inner(wrapper).selectedText, "")
            wrapper.selectAll()
            compare(inner(wrapper).selectedText, "abcdef")
            compare(wrapper.edits, 0)
            // An insertion is an edit.
            wrapper.insert(2, "XY")
            compare(wrapper.text, "abXYcdef")
            compare(wrapper.edits, 1)
            wrapper.clear()
            compare(wrapper.text, "")
        }

        function test_signalsForwarded_data() {
            return [{tag: "TextFieldNormal", component: normalField}, {tag: "TextFieldX", component: xField}]
        }

        function test_signalsForwarded(data) {
            var wrapper = make(data.component, {text: ""})
            var log = []
            wrapper.textEdited.connect(function () { log.push("textEdited " + wrapper.text) })
            wrapper.accepted.connect(function () { log.push("accepted") })
            wrapper.editingFinished.connect(function () { log.push("editingFinished") })
            wrapper.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(log, ["textEdited a", "editingFinished", "accepted"])
            wrapper.text = "set by the page"
            compare(log.length, 3)
        }
    }
}
