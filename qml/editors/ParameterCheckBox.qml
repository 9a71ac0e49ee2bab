import QtQuick
import QtQuick.Controls
import Oscillarium

// An on/off setting, held until applyInput() runs applyScript as a Lua task
// of the session with the state shown; discardInput() (also when the task
// ends) shows the live parameterValue again: checked for any value but 0.
CheckBox {
    id: root

    required property Session session
    required property real parameterValue
    property string applyScript
    property bool supported: true
    readonly property bool modified: held.modified
    readonly property bool ready: task.ready

    function applyInput() {
        if (!supported || !held.modified || !task.ready)
            return
        if (applyScript === "") {
            console.warn("ParameterCheckBox.applyInput() called with empty applyScript")
            return
        }
        task.runScript("ParameterCheckBox", applyScript, checked)
    }

    function discardInput() {
        checked = Qt.binding(() => parameterValue !== 0)
        held.modified = false
    }

    visible: supported

    ToolTip.visible: hovered && ToolTip.text !== ""
    ToolTip.delay: 1000
    ToolTip.timeout: 5000

    // A click changes the state underneath its binding: the assignment
    // drops the binding, so a modified box no longer follows the live value.
    onToggled: {
        checked = checked
        held.modified = true
    }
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

    states: State {
        name: "modified"
        when: root.modified
        PropertyChanges {
            target: root
            font.bold: true
        }
    }
}
