import QtQuick
import Oscillarium

// A page for the tests: what the frame loads from "/qml/tabs/" for a session
// whose qmlSource names it. It shows the session's title and id.
Item {
    id: page

    property QtObject session

    implicitWidth: Theme.em(20)
    implicitHeight: Theme.em(10)

    Text {
        anchors.centerIn: parent
        font: Theme.font
        text: page.session ? page.session.title + " (" + page.session.sessionId + ")" : ""
    }
}
