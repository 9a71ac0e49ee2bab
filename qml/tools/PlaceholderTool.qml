import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The simplest tool: a title and a rule, whatever the device.
DeviceTool {
    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            text: qsTr("Placeholder Tool")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }
    }
}
