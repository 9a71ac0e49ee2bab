import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// One value out of a list for a setting, held until applyInput() runs
// applyScript as a Lua task of the session with the current item's value;
// discardInput() (also when the task ends) selects the item of the live
// parameterValue again, none when no item has it. The page supplies the
// model and its roles, and judges validInput by its own rules (it changes
// only the look).
ComboBox {
    id: root

    required property Session session
    required property var parameterValue
    property string applyScript
    property bool supported: true
    readonly property bool modified: held.modified
    readonly property bool ready: task.ready
    property bool validInput: true

    function applyInput() {
        if (!supported || !held.modified || !task.ready)
            return
        if (applyScript === "") {
            console.warn("ParameterComboBox.applyInput() called with empty applyScript")
            return
        }
        task.runScript("ParameterComboBox", applyScript, currentValue)
    }

    function discardInput() {
        currentIndex = Qt.binding(() => indexOfValue(parameterValue))
        held.modified = false
    }

    visible: supported

    ToolTip.visible: hovered && ToolTip.text !== ""
    ToolTip.delay: 1000
    ToolTip.timeout: 5000

    // A pick changes the index underneath its binding: the assignment drops
    // the binding, so a modified box no longer follows the live value.
    onActivated: {
        currentIndex = currentIndex
        held.modified = true
    }
    // After the page's model: indexOfValue needs it.
    Component.onCompleted: discardInput()

    QtObject {
        id: held

        property bool modified: false
    }

    ScriptTask {
        id: task

        session: root.session
        onFinished: root.discardInput()
    }

    states: [
        State {
            name: "invalid"
            when: !root.validInput
            PropertyChanges {
                target: root.contentItem
                color: "red"
                font.bold: true
            }
        },
        State {
            name: "modified"
            when: root.modified
            PropertyChanges {
                target: root.contentItem
                color: root.Universal.accent
                font.bold: true
            }
        }
    ]
}
