import QtQuick
import QtQuick.Controls.Universal

// A short success or error message on a tint of its own colour that fades
// in, stays `duration` ms and goes. Every step of the fade restarts the
// countdown, so it runs out `duration` ms after full opacity; a new text
// while the message is fully shown changes no opacity and so keeps the
// running countdown.
Rectangle {
    id: root

    property alias duration: countdown.interval
    property alias text: message.text
    property alias font: message.font
    property color colorSuccess: "#15A915"
    property color colorError: "#C91920"

    function clear() {
        text = ""
    }
    function setMessage(success, msg) {
        message.color = success ? colorSuccess : colorError
        text = msg
    }
    function setError(msg) {
        setMessage(false, msg)
    }
    function setSuccess(msg) {
        setMessage(true, msg)
    }

    implicitWidth: message.implicitWidth
    implicitHeight: message.implicitHeight
    opacity: 0
    color: Qt.lighter(message.color, 2.2)

    Behavior on opacity {
        NumberAnimation {
            duration: 300
        }
    }

    onTextChanged: opacity = text !== "" ? 1 : 0
    onOpacityChanged: {
        if (opacity !== 0)
            countdown.restart()
    }

    TextNormal {
        id: message

        objectName: "message"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: Math.ceil(root.height - height) * 0.5
        visible: root.opacity > 0
        Accessible.role: Accessible.AlertMessage
    }

    Timer {
        id: countdown

        interval: 5000
        onTriggered: root.text = ""
    }
}
