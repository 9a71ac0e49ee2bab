import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// A window of the tests that opens a serial line to a terminal and shows
// the terminal tool on it, as a device page's workspace shows it, until the
// main window has its tabs; below it, the bytes the tool's history holds.
// The test writes the line's address in place of the marker before the
// start.
ApplicationWindow {
    title: "Oscillarium™ Software"
    width: 1000
    height: 700
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    // The address with its line settings, and the terminal's detect hint.
    Component.onCompleted: Oscillarium.app.openDevice("@ADDRESS@", 16, false, true)

    Repeater {
        id: tools

        model: ApplicationProxyModel {
            requireConnectable: true
        }

        delegate: TerminalTool {
            anchors.fill: parent
            activeTool: true
        }
    }

    // What the tool's history holds by its own count, for the tests to read
    // beside the program's memory.
    footer: Label {
        readonly property Item tool: tools.count > 0 ? tools.itemAt(0) : null

        text: tool ? "History holds " + tool.terminalLog.heldBytes + " bytes" : "No history"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
