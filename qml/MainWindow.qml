import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The main window until its pages, menus and tabs arrive: the program's
// window, in the program's style, with its name and logo, so that start-up
// and shut-down run exactly as they will with the full window.
ApplicationWindow {
    id: window

    title: qsTr("Oscillarium™ Software")
    width: Theme.em(64)
    height: Theme.em(40)
    minimumWidth: Theme.em(30)
    minimumHeight: Theme.em(20)
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    Action {
        id: closeWindowAction
        onTriggered: window.close()
    }

    // The window's menus, in the native menu bar or in the window's own.
    MenuSet {
        id: windowMenus
        window: window

        MenuSetMenu {
            title: qsTr("File")

            MenuSetItem {
                text: qsTr("Quit")
                action: closeWindowAction
            }
        }
    }

    header: ToolBar {
        Label {
            anchors.fill: parent
            anchors.leftMargin: Theme.em(1)
            verticalAlignment: Text.AlignVCenter
            text: window.title
            font: Theme.H2Font
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.em(1)

        Image {
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Oscillarium logo")
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.em(24)
            Layout.preferredHeight: Theme.em(6)
            source: "qrc:/images/oscillarium-color-800.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Oscillarium")
            font: Theme.H1Font
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Precision time and frequency")
            font: Theme.H3Font
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Version %1").arg(Oscillarium.app.versionBare)
            font: Theme.font
        }
    }
}
