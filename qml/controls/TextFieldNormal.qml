import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The general single-line input: a focus scope around one text field. The
// default colours are read here, on the wrapper, and handed down: inside a
// focused field the style switches to its light theme, so the field's own
// theme values would not follow the dark theme. Keys the field does not use
// (Esc among them) go on to the wrapper.
FocusScope {
    id: root

    property alias acceptableInput: field.acceptableInput
    property alias color: field.color
    property alias cursorPosition: field.cursorPosition
    property alias font: field.font
    property alias horizontalAlignment: field.horizontalAlignment
    property alias inputMethodHints: field.inputMethodHints
    property alias maximumLength: field.maximumLength
    property alias mouseSelectionMode: field.mouseSelectionMode
    property alias placeholderText: field.placeholderText
    property alias readOnly: field.readOnly
    property alias renderType: field.renderType
    property alias selectionEnd: field.selectionEnd
    property alias selectionStart: field.selectionStart
    property alias text: field.text
    property alias validator: field.validator
    property alias verticalAlignment: field.verticalAlignment

    property string tooltip
    // What a screen reader calls the field; else its tooltip or placeholder.
    property string accessibleName
    property color backgroundColor: Universal.altHighColor
    property color focusedBackgroundColor: Qt.tint(backgroundColor, "#2BFFFFFF")
    readonly property color defaultTextColor: Universal.baseHighColor
    readonly property color defaultPlaceholderTextColor: Universal.chromeDisabledLowColor
    // The width at which the whole placeholder shows.
    readonly property real placeholderFitWidth: Math.ceil(placeholderMetrics.advanceWidth) + field.leftPadding
                                                + field.rightPadding

    signal accepted
    signal editingFinished
    signal textEdited

    function clear() {
        field.clear()
    }
    function deselect() {
        field.deselect()
    }
    function insert(position, text) {
        field.insert(position, text)
    }
    function select(start, end) {
        field.select(start, end)
    }
    function selectAll() {
        field.selectAll()
    }

    implicitWidth: field.implicitWidth
    implicitHeight: field.implicitHeight
    baselineOffset: field.baselineOffset

    TextMetrics {
        id: placeholderMetrics

        font: field.font
        text: field.placeholderText
    }

    ThemedTextField {
        id: field

        objectName: "field"
        anchors.fill: parent
        focus: true
        fill: !enabled ? Universal.chromeDisabledHighColor
                       : activeFocus ? root.focusedBackgroundColor : root.backgroundColor
        placeholderTextColor: root.defaultPlaceholderTextColor
        color: enabled ? root.defaultTextColor : Universal.chromeDisabledLowColor
        toolTipText: root.tooltip
        Accessible.name: root.accessibleName !== "" ? root.accessibleName
                                                    : root.tooltip !== "" ? root.tooltip : root.placeholderText

        onAccepted: root.accepted()
        onEditingFinished: root.editingFinished()
        onTextEdited: root.textEdited()
    }
}
