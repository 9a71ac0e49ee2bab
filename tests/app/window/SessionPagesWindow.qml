import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// A window of the tests that opens device and file sessions one at a time,
// as the test asks, and shows the current one's tab frame: the device and
// file pages as the program draws them, before the main window has tabs.
// Its queue comes from the command line, one argument each:
//
//   queue|device|<detect hint>|<address>|          a device session
//   queue|upload|<detect hint>|<address>|<image>   the same, which uploads
//                                                  the image once connected
//   queue|file|<path>|                              a file session
//   queue|preferences|                              the preferences page
//
// (the trailing "|" keeps the program from taking a path as a file to open).
// "Open next" opens the next one and makes its tab current. The window's
// theme follows "app.lightDarkTheme" as the main window's does: exactly 1
// is dark, exactly 2 the system's, anything else light.
ApplicationWindow {
    id: window

    property var queue: Qt.application.arguments.filter(argument => argument.startsWith("queue|"))
    property int next: 0
    // The image to upload, by session id.
    property var uploads: ({})

    function openNext() {
        const parts = queue[next].split("|")
        next += 1
        let id = 0
        if (parts[1] === "file") {
            id = Oscillarium.app.openFile("file://" + parts[2])
        } else if (parts[1] === "preferences") {
            id = Oscillarium.app.openPreferences()
        } else {
            id = Oscillarium.app.openDevice(parts[3], Number(parts[2]), false, true)
            if (parts[1] === "upload")
                uploads[id] = parts[4]
        }
        Qt.callLater(() => {
                         for (let i = 0; i < tabs.count; ++i) {
                             if (tabs.itemAt(i).session.sessionId === id)
                                 tabs.currentIndex = i
                         }
                     })
    }

    title: "Oscillarium™ Software"
    width: 1200
    height: 420
    visible: true

    Universal.theme: lightDarkTheme.value === 1 ? Universal.Dark
                                                : lightDarkTheme.value === 2 ? Universal.System : Universal.Light
    Universal.accent: Universal.Cobalt

    Preference {
        id: lightDarkTheme

        name: "app.lightDarkTheme"
    }

    ApplicationProxyModel {
        id: visibleSessions

        requireVisible: true
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent

            Button {
                text: "Open next"
                enabled: window.next < window.queue.length
                onClicked: window.openNext()
            }

            TabBar {
                id: tabs

                clip: true
                Layout.fillWidth: true

                Repeater {
                    model: visibleSessions

                    TabButton {
                        required property Session session

                        text: session.title
                        width: implicitWidth
                    }
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        Repeater {
            model: visibleSessions

            TabLoader {}
        }
    }

    // The upload starts once its device has connected.
    Instantiator {
        model: visibleSessions

        delegate: Connections {
            required property Session session

            target: session.device

            function onIsConnectedChanged() {
                const image = window.uploads[session.sessionId]
                if (session.device.isConnected && image !== undefined) {
                    delete window.uploads[session.sessionId]
                    session.uploadManager.uploadFirmware(image)
                }
            }
        }
    }
}
