import QtQuick
import QtQuick.Controls
import Oscillarium

// The factory-mode switch of a session's next connection.
Switch {
    id: control

    required property Session session

    text: "Factory Mode"
    checked: Boolean(useFactoryMode.value)

    // The user's toggle replaced the binding: store, then follow again.
    onToggled: {
        useFactoryMode.value = checked
        checked = Qt.binding(function () {
            return Boolean(useFactoryMode.value)
        })
    }

    SessionVar {
        id: useFactoryMode

        session: control.session
        name: "connection.useFactoryMode"
        defaultValue: true
    }
}
