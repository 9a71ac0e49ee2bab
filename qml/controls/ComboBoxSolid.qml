import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A combo box of the style drawn over an opaque fill, so that what lies
// behind it does not show through the style's translucent background.
ComboBox {
    id: root

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        z: root.z - 1
        color: Universal.altHighColor
    }
}
