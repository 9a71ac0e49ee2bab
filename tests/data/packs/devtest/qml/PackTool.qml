import QtQuick
import QtQuick.Layouts
import Oscillarium

// A tool page that the pack brings, laid out as the program's own tools are.
DeviceTool {
    ScrollableToolFrame {
        objectName: "packFrame"
        anchors.fill: parent

        TextH1 {
            text: "Pack Tool"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
