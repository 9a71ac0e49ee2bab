import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// One icon of the program's icon theme at a size and tint, a decoration
// that screen readers skip. A disabled button without background is the
// holder: it draws a themed, tinted icon and takes no input, focus or hover
// look. "transparent" leaves the icon in its own colours.
Button {
    id: root

    required property string name
    required property int size
    property color color: Universal.baseHighColor

    enabled: false
    focusPolicy: Qt.NoFocus
    background: null
    padding: 0
    // The style derives the vertical padding from the padding (minus 4).
    verticalPadding: 0
    display: AbstractButton.IconOnly
    icon.name: root.name
    icon.width: root.size
    icon.height: root.size
    icon.color: root.color

    // What it stands for is said by the text or the control beside it.
    Accessible.ignored: true
}
