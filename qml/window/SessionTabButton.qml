import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The tab of one session in the main window's tab bar: the session's title,
// the current tab's accent bar, three flashes on request, and at most one
// small button at its right end: "Minimize Tab" for a device session while
// the overview tab is open, else "Close Tab" for a session that may close.
// A middle click and the window's Ctrl+W both go through closeTab().
TabButton {
    id: control

    required property Session session
    // True while the device overview tab is open.
    required property bool ateMode

    readonly property int tabIndex: TabBar.index
    readonly property bool closable: session !== null && session.closable
    readonly property bool minimizable: session !== null && session.device.connectable && ateMode
    readonly property color accentColor: Universal.accent
    readonly property color altHighColor: Universal.altHighColor
    readonly property color chromeMediumColor: Universal.chromeMediumColor

    readonly property alias flashTimer: flashTimer
    readonly property alias buttonRow: buttonRow
    readonly property alias minimizeButton: minimizeButton
    readonly property alias closeButton: closeButton
    readonly property alias fade: fade
    readonly property alias divider: divider
    readonly property alias backgroundColor: backgroundRect.color
    readonly property alias textColor: label.color
    readonly property alias colourFade: colourFade

    leftPadding: Math.ceil(height / 3)

    ToolTip.text: text
    ToolTip.visible: hovered
    ToolTip.delay: 1000
    ToolTip.timeout: -1

    // Minimizes a device tab while the overview is open, else closes it.
    function closeTab() {
        if (minimizable) {
            hideTab()
            return
        }
        closeTabSeriously()
    }

    // The tab goes at once; the session ends when its closing is done.
    function closeTabSeriously() {
        session.visible = false
        session.close()
    }

    // The session lives on, connected; only its tab and page go.
    function hideTab() {
        session.visible = false
    }

    function highlight() {
        flashTimer.begin()
    }

    // Three flashes: on at the odd steps, 250 ms each.
    Timer {
        id: flashTimer

        property int flash: 0
        readonly property bool on: flash & 1

        function begin() {
            flash = 1
            restart()
        }

        interval: 250
        repeat: true
        onTriggered: {
            if (flash <= 5) {
                flash += 1
            } else {
                flash = 0
                stop()
            }
        }
    }

    background: Item {
        Rectangle {
            id: backgroundRect

            anchors.fill: parent
            color: control.Universal.chromeDisabledHighColor
        }

        Rectangle {
            id: divider

            width: 1
            height: parent.height / 2
            anchors.verticalCenter: parent.verticalCenter
            color: control.Universal.baseMediumLowColor
            visible: control.tabIndex > 0
        }

        // The current tab's mark.
        Rectangle {
            width: parent.width
            height: 2
            color: control.Universal.accent
            visible: control.checked
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.MiddleButton
            enabled: control.closable
            onClicked: mouse => {
                           mouse.accepted = true
                           control.closeTab()
                       }
        }
    }

    contentItem: Text {
        id: label

        width: control.availableWidth
        text: control.text
        font: control.font
        color: control.Universal.baseHighColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    // Fades the end of a long title out under the button; the accent bar
    // stays uncovered.
    Rectangle {
        id: fade

        anchors.right: buttonRow.right
        anchors.top: parent.top
        anchors.topMargin: 2
        anchors.bottom: parent.bottom
        width: Math.ceil(buttonRow.width * 1.5)
        visible: buttonRow.visible
        gradient: Gradient {
            orientation: Gradient.Horizontal

            GradientStop {
                position: 0.0
                color: "transparent"
            }
            GradientStop {
                position: 0.4
                color: backgroundRect.color
            }
        }
    }

    RowLayout {
        id: buttonRow

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        spacing: 0
        visible: control.minimizable || control.closable

        CornerButton {
            id: minimizeButton

            text: qsTr("Minimize Tab")
            // Named only while it shows: a named icon is read from its file
            // at once, and most tabs show only one of the two buttons.
            icon.name: visible ? "minimize" : ""
            visible: control.minimizable
            onClicked: control.hideTab()
        }

        CornerButton {
            id: closeButton

            text: qsTr("Close Tab")
            icon.name: visible ? "x-small" : ""
            visible: control.closable && !control.minimizable
            onClicked: control.closeTabSeriously()
        }
    }

    component CornerButton: Button {
        id: cornerButton

        Layout.fillHeight: true
        Layout.preferredWidth: height - 4
        flat: true
        padding: 0
        focusPolicy: Qt.NoFocus
        display: AbstractButton.IconOnly
        icon.width: Theme.em(2 / 3)
        icon.height: Theme.em(2 / 3)
        opacity: hovered ? 1.0 : 0.5
        Accessible.name: text
        // Every tab has one: the tab tells them apart.
        Accessible.description: control.text

        leftInset: 2
        rightInset: 2
        topInset: 4
        bottomInset: 4
        background: Rectangle {
            readonly property color base: cornerButton.Universal.baseHighColor

            radius: 0
            color: Qt.rgba(base.r, base.g, base.b, cornerButton.pressed ? 0.2 : cornerButton.hovered ? 0.1 : 0.0)
        }
    }

    // The first that holds applies: a flash over the current tab's colour,
    // that over the hover colour.
    states: [
        State {
            name: "flashing"
            when: flashTimer.on

            PropertyChanges {
                target: backgroundRect
                color: control.accentColor
            }
            PropertyChanges {
                target: label
                color: control.altHighColor
            }
        },
        State {
            name: "checked"
            when: control.checked

            PropertyChanges {
                target: backgroundRect
                color: control.altHighColor
            }
        },
        State {
            name: "hovered"
            when: control.hovered

            PropertyChanges {
                target: backgroundRect
                color: control.chromeMediumColor
            }
        }
    ]
    transitions: Transition {
        ColorAnimation {
            id: colourFade

            property: "color"
            easing.type: Easing.InOutCubic
            duration: flashTimer.running ? flashTimer.interval : 100
        }
    }
}
