import QtQuick
import Oscillarium

// Names the connect mode a session goes back to when it is next told to
// reconnect: that of the stored original hint, else that of the current
// hint. A hint that no mode carries exactly names nothing.
Item {
    id: root

    required property Session session

    implicitWidth: text.implicitWidth
    implicitHeight: text.implicitHeight

    SessionVar {
        id: detectHint

        session: root.session
        name: "connection.detectHint"
        defaultValue: 15
    }

    // While unset it reads, and follows, the current hint.
    SessionVar {
        id: detectHintOriginal

        session: root.session
        name: "connection.detectHintOriginal"
        defaultValue: detectHint.value
    }

    ConnectModesModel {
        id: connectModes

        readonly property ConnectMode currentMode: getMode(findRowByHint(Math.trunc(Number(detectHintOriginal.value))))
    }

    TextNormal {
        id: text

        objectName: "text"
        width: root.width
        elide: Text.ElideRight
        text: connectModes.currentMode ? connectModes.currentMode.text : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: connectModes.currentMode ? connectModes.currentMode.text : ""
    }
}
