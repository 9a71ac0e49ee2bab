import QtQuick
import Oscillarium

// Outside the pack's qml folder: no tool row may load it. Were it loaded,
// it would say so in a session variable.
DeviceTool {
    id: page

    SessionVar {
        id: loaded

        session: page.session
        name: "workspace.outsideLoaded"
        defaultValue: false
    }

    Component.onCompleted: loaded.value = true
}
