import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The tool area of a device or file page, for now without its tools: the
// page's header row on top, a line under it, and below that the room the
// tools take while a device record is available. The tool calls it gets are
// kept, oldest first, as {call, toolId, command, args}.
Item {
    id: root

    required property Session session
    // The page's header row, made across the top.
    property Component header
    property var toolCalls: []

    // A tool asks for the console.
    signal openConsole

    function selectToolById(toolId) {
        toolCalls = toolCalls.concat([{
                                          "call": "selectToolById",
                                          "toolId": toolId
                                      }])
    }

    function toolCommand(toolId, command, args) {
        toolCalls = toolCalls.concat([{
                                          "call": "toolCommand",
                                          "toolId": toolId,
                                          "command": command,
                                          "args": args
                                      }])
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 2
        spacing: 0

        Loader {
            id: headerLoader

            objectName: "headerLoader"
            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: 5
            Layout.preferredHeight: Math.max(32, implicitHeight)
            sourceComponent: root.header
        }

        Rectangle {
            objectName: "headerLine"
            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: 5
            Layout.preferredHeight: 1
            color: Universal.chromeHighColor
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                objectName: "toolArea"
                anchors.fill: parent
                visible: root.session !== null && root.session.deviceInfo.available
            }
        }
    }
}
