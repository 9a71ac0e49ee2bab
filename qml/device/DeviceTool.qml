import QtQuick
import Oscillarium

// What every device tool page is made from. The workspace creates a page
// with its session and a live activeTool, listens to the two signals and
// hands it the commands sent to its tool id; a page that takes commands
// overrides toolCommand.
FocusScope {
    id: tool

    required property Session session
    // True while this is the selected tool of its workspace.
    required property bool activeTool
    readonly property Telemetry telemetry: tool.session ? tool.session.telemetry : null

    // Asks the tab to open its console.
    signal openConsole
    // Asks the workspace to switch to another tool.
    signal selectToolById(string toolId)

    function toolCommand(command, args) {
        console.debug("DeviceTool.toolCommand('" + command + "');")
    }
}
