import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// A single-line input with a clear button at its right end and clearing by
// Esc. Its colours are fixed and read here, on the wrapper (see
// ThemedTextField). The click assigns the empty text, which replaces a
// binding on text, and emits cleared(); Esc calls clear(), which keeps such
// a binding, emits nothing and goes no further, also in an empty field.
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

    property string inputTooltip
    // What a screen reader says; else the tooltip, else the placeholder.
    property string accessibleName
    // False: Esc goes on to the keys of this item, for a user whose Esc
    // does more than empty the field.
    property bool clearOnEscape: true
    // The clear button's tooltip.
    property string toolTip: "Clear contents"
    readonly property color backgroundColor: Universal.altHighColor
    readonly property color focusedBackgroundColor: Qt.tint(backgroundColor, "#2BFFFFFF")
    readonly property color textColor: Universal.baseHighColor
    readonly property color placeholderTextColor: Universal.chromeDisabledLowColor

    signal accepted
    signal editingFinished
    signal textEdited
    signal cleared

    implicitWidth: field.implicitWidth
    // Whether the clear button shows or not.
    implicitHeight: clearButton.implicitHeight
    baselineOffset: field.baselineOffset

    ThemedTextField {
        id: field

        objectName: "field"
        anchors.fill: parent
        focus: true
        fill: !enabled ? Universal.chromeDisabledHighColor
                       : activeFocus ? root.focusedBackgroundColor : root.backgroundColor
        placeholderTextColor: root.placeholderTextColor
        color: root.textColor
        toolTipText: root.inputTooltip
        // The field takes Tab itself: where the user sends it from the
        // wrapper, it goes from here.
        KeyNavigation.tab: root.KeyNavigation.tab
        KeyNavigation.backtab: root.KeyNavigation.backtab
        Accessible.name: root.accessibleName !== "" ? root.accessibleName
                                                    : root.inputTooltip !== "" ? root.inputTooltip : root.placeholderText

        Keys.onEscapePressed: function (event) {
            event.accepted = root.clearOnEscape
            if (root.clearOnEscape)
                field.clear()
        }
        onAccepted: root.accepted()
        onEditingFinished: root.editingFinished()
        onTextEdited: root.textEdited()

        Button {
            id: clearButton

            objectName: "clearButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: implicitHeight
            visible: enabled && field.text !== ""
            flat: true
            focusPolicy: Qt.NoFocus
            display: AbstractButton.IconOnly
            icon.name: "x-small"
            icon.color: field.activeFocus ? root.textColor
                                          : hovered ? Universal.baseMediumColor : Universal.baseMediumLowColor
            Accessible.name: root.toolTip

            ToolTip.text: root.toolTip
            ToolTip.visible: root.enabled && hovered && root.toolTip !== ""
            ToolTip.delay: 1000
            ToolTip.timeout: 5000

            onClicked: {
                field.text = ""
                root.cleared()
            }
        }
    }
}
