import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// A number setting that holds the user's change until applyInput() runs
// applyScript as a Lua task of the session with the number as its one
// argument; discardInput() (also when the task ends, whatever its outcome)
// shows the live parameterValue again. One decimal point everywhere: the
// validator reads the C locale, as the shown text (toFixed) and the
// conversion (commas dropped, Number()) do, so that a machine whose locale
// writes a decimal comma cannot send "1,5" as 15.
TextFieldNormal {
    id: root

    required property Session session
    required property real parameterValue
    required property real minValid
    required property real maxValid
    property int precision: 0
    property string applyScript
    property bool supported: true
    readonly property bool modified: held.modified
    readonly property bool ready: task.ready
    readonly property bool validInput: !supported || acceptableInput
    readonly property color accentColor: Universal.accent

    function applyInput() {
        if (!supported || !held.modified || !acceptableInput || !task.ready)
            return
        const value = Number(text.replace(/,/g, ""))
        if (applyScript === "") {
            console.warn("ParameterTextField.applyInput() called with empty applyScript")
            return
        }
        task.runScript("ParameterTextField", applyScript, value)
    }

    function discardInput() {
        held.modified = false
        text = Qt.binding(() => parameterValue.toFixed(precision))
    }

    visible: supported
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    validator: DoubleValidator {
        bottom: root.minValid
        top: root.maxValid
        decimals: root.precision
        notation: DoubleValidator.StandardNotation
        locale: "C"
    }

    // Typing changes the text underneath its binding: the assignment drops
    // the binding, so a modified field no longer follows the live value.
    // Losing the focus (also by being disabled) lets the validator "fix"
    // input it refuses, as an edit, before the focus change is announced:
    // "1,5" would become 15 and be applied so. What the user typed stays.
    onTextEdited: {
        if (held.focused && !activeFocus) {
            text = held.typed
            return
        }
        text = text
        held.typed = text
        held.modified = true
    }
    // After the click that gave the focus has placed the cursor.
    onActiveFocusChanged: {
        held.focused = activeFocus
        if (activeFocus)
            Qt.callLater(root.selectAll)
    }
    Component.onCompleted: discardInput()

    QtObject {
        id: held

        property bool modified: false
        property bool focused: false
        property string typed
    }

    ScriptTask {
        id: task

        session: root.session
        onFinished: root.discardInput()
    }

    Button {
        id: warning

        objectName: "warning"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        visible: root.enabled && !root.validInput
        flat: true
        background: null
        topPadding: 0
        bottomPadding: 0
        focusPolicy: Qt.NoFocus
        display: AbstractButton.IconOnly
        icon.name: "warning2"
        icon.color: "red"
        Accessible.name: "Invalid value"
        // Which field holds it.
        Accessible.description: root.accessibleName !== "" ? root.accessibleName : root.tooltip
    }

    // The first that holds wins: invalid input shows red, never while
    // disabled (the warning shows only while enabled).
    states: [
        State {
            name: "invalid"
            when: warning.visible
            PropertyChanges {
                target: root
                color: "red"
                font.bold: true
            }
        },
        State {
            name: "modified"
            when: root.modified
            PropertyChanges {
                target: root
                color: root.accentColor
                font.bold: true
            }
        }
    ]
}
