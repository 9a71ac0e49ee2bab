import QtQuick
import QtQuick.Controls
import Oscillarium

// The connect mode of a session's next connection. Once complete the
// session's hint follows the selection, and the selection follows every
// hint that a row carries; a hint no row carries leaves the selection.
ComboBox {
    id: control

    required property Session session

    textRole: "text"
    valueRole: "hint"
    focusPolicy: Qt.StrongFocus
    model: ConnectModesModel {}

    Component.onCompleted: {
        // Without modes there is nothing to select and no hint to write.
        if (count === 0)
            return
        currentIndex = Math.max(0, indexOfValue(detectHint.value))
        detectHint.value = Qt.binding(function () {
            return control.currentValue
        })
    }

    // The style's list makes rows only while the list shows: a closed list
    // would build them in the background, and in a row that is itself being
    // made, such a build can outlive the row.
    Binding {
        target: control.popup.contentItem
        property: "model"
        value: control.popup.visible ? control.delegateModel : null
    }

    SessionVar {
        id: detectHint

        session: control.session
        name: "connection.detectHint"
        defaultValue: 15

        onValueChanged: {
            const row = control.indexOfValue(detectHint.value)
            if (row >= 0)
                control.currentIndex = row
        }
    }
}
