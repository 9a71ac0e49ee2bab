import QtQuick
import Oscillarium

// A stand-in overview column of a fixed width, coloured so that it shows
// in a picture.
Item {
    required property Session session

    implicitWidth: 40

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        color: "#3080c0"
    }
}
