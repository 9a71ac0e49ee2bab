import QtQuick
import Oscillarium

// A group of parameter editors (ParameterComboBox, ParameterTextField,
// ParameterCheckBox) whose edits reach the device by one user action.
// With a taskName the group runs one task of its own that carries the
// values of all its editors, changed or not; without one each editor
// applies itself through its own task. Either way an editor drops its edit
// when the task that carried it ends, and every edit is dropped when the
// tool becomes the active one.
//
//   ToolActionGroup {
//       id: serialTask
//       session: tool.session
//       activeTool: tool.activeTool      // leave unset to discard yourself
//       editors: [baudCombo, parityCombo]  // the order of apply and discard
//       taskName: "tools.config.setSerial"
//       code: "require('tools.config').setSerial(...)"
//       // default: each editor's currentValue, in editor order
//       taskArguments: [baudCombo.currentValue, parityCombo.currentValue]
//       validInput: true                 // e.g. a text field's validInput
//   }
//   editor:   enabled: parameter.hasValue && serialTask.ready
//   Discard:  enabled: serialTask.canDiscard; onClicked: serialTask.discardInput()
//   Apply:    enabled: serialTask.canApply;   onClicked: serialTask.applyInput()
//
// A request made while the group is not ready, holds no edit, has invalid
// input or an argument without a value is dropped, not queued: the task
// never gets an undefined argument.
QtObject {
    id: group

    property Session session
    // The editors, in the order in which they apply and discard.
    property var editors: []
    // The group's own task; empty: the editors apply themselves.
    property string taskName
    property string code
    // What the group's task receives, in order.
    property var taskArguments: editors.map(editor => editor ? editor.currentValue : undefined)
    property bool validInput: true
    // Turning true drops every edit.
    property bool activeTool: false

    readonly property bool ownTask: taskName !== ""
    readonly property bool inputModified: editors.some(editor => editor && editor.modified)
    readonly property bool ready: ownTask ? ownScriptTask.ready : editors.every(editor => editor && editor.ready)
    readonly property bool argumentsComplete: !ownTask || taskArguments.every(
                                                  value => value !== undefined && value !== null
                                                  && !(typeof value === "number" && isNaN(value)))
    readonly property bool canDiscard: ready && inputModified
    readonly property bool canApply: canDiscard && validInput && argumentsComplete
    // The group's own task runner (idle and without a session when the
    // editors apply themselves).
    readonly property ScriptTask task: ScriptTask {
        id: ownScriptTask

        session: group.ownTask ? group.session : null
        onFinished: {
            group.discardInput()
            group.finished()
        }
    }

    // The group's own task has ended, successfully or not; the editors
    // already show the device's values again.
    signal finished

    // True when something was started.
    function applyInput() {
        if (!canApply)
            return false
        if (!ownTask) {
            let started = false
            for (const editor of editors) {
                const wasReady = editor.ready
                editor.applyInput()
                started = started || (wasReady && !editor.ready)
            }
            return started
        }
        return ownScriptTask.runScript.apply(ownScriptTask, [taskName, code].concat(taskArguments))
    }

    function discardInput() {
        for (const editor of editors) {
            if (editor)
                editor.discardInput()
        }
    }

    onActiveToolChanged: {
        if (activeTool)
            discardInput()
    }
}
