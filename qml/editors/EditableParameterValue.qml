import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The live value of one telemetry parameter as a line of right-aligned
// text that a click turns into an editor in place: Enter, Return or moving
// the focus away writes a changed value through a Lua task, Esc discards
// it. A writable boolean is a check box that writes on every click. The
// component holds no value of its own: a write shows only when the device
// reports the new value back into the parameter.
StackView {
    id: root

    required property Session session
    required property TelemetryParameter parameter
    // Takes the keyboard focus when an editor that held it closes.
    property Item focusOnHideEditor: null
    readonly property bool editable: parameter !== null && !parameter.readonly
    // The parameter the present bottom view was chosen for.
    property TelemetryParameter activeParameter: null
    // True while an editor is removed: a focused editor delivers
    // editingFinished once more as it goes, which must neither write nor
    // close again.
    property bool hidingEditor: false

    function editableType(valueType) {
        return valueType === 1 || valueType === 3 || valueType === 4 || valueType === 6
    }

    // The view is chosen again only when the value type changes: a live
    // parameter that turns read-only keeps its (then disabled) check box.
    function updateDisplayedComponent() {
        if (!visible || !parameter || parameter === activeParameter)
            return
        if (!activeParameter || activeParameter.valueType !== parameter.valueType) {
            const checkBox = parameter.valueType === 1 && !parameter.readonly
            // An open editor is discarded: the editingFinished it delivers
            // as it goes must not write its text to the new parameter.
            hidingEditor = true
            replace(null, checkBox ? valueCheckboxComponent : valueLabelComponent, {}, StackView.Immediate)
            hidingEditor = false
        }
        activeParameter = parameter
    }

    function showEditor() {
        if (!parameter || !editableType(parameter.valueType))
            return
        push(valueTextFieldComponent)
        forceActiveFocus()
    }

    function hideEditor() {
        if (hidingEditor)
            return
        hidingEditor = true
        if (currentItem && currentItem.activeFocus && focusOnHideEditor)
            focusOnHideEditor.forceActiveFocus()
        if (depth > 1)
            pop(null)
        hidingEditor = false
    }

    // The view itself is no node of the tree: its value, editor or box is.
    Accessible.ignored: true

    Component.onCompleted: updateDisplayedComponent()
    onVisibleChanged: updateDisplayedComponent()
    onParameterChanged: updateDisplayedComponent()

    ScriptTask {
        id: asyncTask

        session: root.session
    }

    Component {
        id: valueLabelComponent

        // The text fills the row up to the active-bits button, 2 pixels
        // before it while it shows. Anchors rather than a layout: the text
        // changes with every value, and a layout would be laid out again
        // each time.
        Item {
            TextNormal {
                id: valueText

                objectName: "valueText"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: bitsButton.visible ? bitsButton.left : parent.right
                anchors.rightMargin: bitsButton.visible ? 2 : 0
                visible: root.parameter !== null
                text: root.parameter ? root.parameter.valueFormatted : ""
                maximumLineCount: 1
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                font.weight: root.editable ? Font.Bold : Theme.font.weight
                font.underline: valueMouse.containsMouse
                // Laid out again at every value change: kept cheap.
                font.preferShaping: false
                color: root.editable ? Universal.accent : Universal.baseHighColor
                // Read as the value shown, of the parameter named.
                Accessible.description: root.parameter ? root.parameter.name : ""

                MouseArea {
                    id: valueMouse

                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton
                    cursorShape: Qt.IBeamCursor
                    onClicked: root.showEditor()
                }
            }
            BitfieldButton {
                id: bitsButton

                objectName: "bitsButton"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                parameter: root.parameter
                // Only a bit field's value matters to it: the others are
                // spared an update at every change.
                fieldValue: root.parameter && visible ? root.parameter.currentValue : 0
                color: valueText.color
            }
        }
    }

    Component {
        id: valueCheckboxComponent

        Item {
            CheckBox {
                id: box

                objectName: "valueCheckBox"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                padding: 0
                text: ""
                focusPolicy: Qt.NoFocus
                enabled: root.editable && asyncTask.ready
                // Only a boolean true checks it.
                checked: root.parameter !== null && root.parameter.currentValue === true
                Accessible.name: root.parameter ? root.parameter.name : ""

                onClicked: asyncTask.setParameter(root.parameter, checked)

                // The click broke the binding: the box shows the device's
                // state again, so a write the device did not take springs
                // back.
                Connections {
                    target: asyncTask

                    function onFinished() {
                        box.checked = Qt.binding(() => root.parameter !== null && root.parameter.currentValue === true)
                    }
                }
            }
        }
    }

    Component {
        id: valueTextFieldComponent

        TextFieldNormal {
            id: editor

            objectName: "valueEditor"
            focus: true
            horizontalAlignment: TextInput.AlignRight
            readOnly: !root.editable
            enabled: asyncTask.ready

            // A snapshot: later updates of the live value do not reach an
            // open editor. The number is selected without its units, a
            // hexadecimal value without its prefix.
            Component.onCompleted: {
                placeholderText = root.parameter.valueFormatted
                text = placeholderText
                const bracket = text.indexOf("[")
                if (bracket > 0)
                    select(0, bracket)
                else
                    select(text.startsWith("0x") || text.startsWith("0X") ? 2 : 0, text.length)
            }
            // Once more while the editor is removed: written already, or
            // discarded.
            onEditingFinished: {
                if (root.hidingEditor)
                    return
                if (text === "")
                    text = placeholderText
                if (text !== placeholderText)
                    asyncTask.setParameterFromText(root.parameter, text)
                root.hideEditor()
            }
            Keys.onEscapePressed: {
                text = placeholderText
                editingFinished()
            }

            states: State {
                name: "readOnly"
                when: editor.readOnly
                PropertyChanges {
                    target: editor
                    backgroundColor: "transparent"
                    focusedBackgroundColor: "transparent"
                }
            }
        }
    }
}
