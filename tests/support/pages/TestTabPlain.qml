import QtQuick
import Oscillarium

// A page for the tests: what the frame loads from "/qml/tabs/" for a session
// whose qmlSource names it. It shows the session's title and id, offers the
// console and records the frame's calls in `calls`, oldest first.
BasicTab {
    id: page

    property var calls: []

    consoleEnabled: true
    implicitWidth: Theme.em(20)
    implicitHeight: Theme.em(10)

    function selectToolById(toolId) {
        calls = calls.concat([["selectToolById", toolId]])
    }

    function toolCommand(toolId, command, args) {
        calls = calls.concat([["toolCommand", toolId, command, args]])
    }

    Text {
        anchors.centerIn: parent
        font: Theme.font
        text: page.session ? page.session.title + " (" + page.session.sessionId + ")" : ""
    }
}
