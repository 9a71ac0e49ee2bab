import QtQuick
import QtQuick.Controls
import Oscillarium

// A tool page of the device workspace's tests: counts its creations and
// destructions in session variables, keeps what is typed into it and every
// command it receives.
DeviceTool {
    id: tool

    property var received: []

    function toolCommand(command, args) {
        received = received.concat([[command, args]])
    }

    SessionVar {
        id: created

        session: tool.session
        name: "workspace.created"
        defaultValue: 0
    }

    SessionVar {
        id: destroyed

        session: tool.session
        name: "workspace.destroyed"
        defaultValue: 0
    }

    Component.onCompleted: created.value = created.value + 1
    Component.onDestruction: destroyed.value = destroyed.value + 1

    TextField {
        objectName: "typed"
        anchors.centerIn: parent
        width: 200
    }
}
