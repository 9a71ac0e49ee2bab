import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The session console under a tab's page. So far an area with the signals
// the frame listens to; the log view and the command line come later.
Item {
    id: sessionConsole

    property Session session

    // Asks the frame to close the console.
    signal minimize
    // A command for one of the page's tools ("tools.telemetry", "selectData",
    // [first, last]).
    signal toolCommand(string toolId, string command, var args)

    Rectangle {
        anchors.fill: parent
        color: Universal.chromeMediumLowColor

        Label {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: Theme.em(0.5)
            font: Theme.font
            text: qsTr("Console")
        }
    }
}
