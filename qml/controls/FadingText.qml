import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// A short success or error message on a tint of its own colour that fades
// in, stays `duration` ms and goes. Every step of the fade restarts the
// countdown, so it runs out `duration` ms after full opacity; a new text
// while the message is fully shown changes no opacity and so keeps the
// running countdown.
//
// The colours read in either theme (a contrast of at least 4.5 to 1): a
// dark green or the red on a faint tint of the page in the light theme,
// light shades on a faint tint in the dark one. A switch of the theme
// recolours a message that is shown.
Rectangle {
    id: root

    readonly property bool darkTheme: Universal.theme === Universal.Dark
    property alias duration: countdown.interval
    property alias text: message.text
    property alias font: message.font
    property color colorSuccess: darkTheme ? "#6CCB5F" : "#0E6E0E"
    property color colorError: darkTheme ? "#FF99A4" : "#C91920"
    // What the last setMessage said: "" (none yet), "success" or "error".
    property string kind: ""

    function clear() {
        text = ""
    }
    function setMessage(success, msg) {
        kind = success ? "success" : "error"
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
    color: Qt.tint(Universal.background, Qt.rgba(message.color.r, message.color.g, message.color.b, 0.12))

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
        color: root.kind === "success" ? root.colorSuccess
                                       : root.kind === "error" ? root.colorError : Universal.baseHighColor
        visible: root.opacity > 0
        Accessible.role: Accessible.AlertMessage
    }

    Timer {
        id: countdown

        interval: 5000
        onTriggered: root.text = ""
    }
}
