import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// A window of the tests that opens the device the setting
// "test.consoleDevice" names (an address; a Nimb unit) and shows that
// session's tab frame, as the main window shows its current tab.
ApplicationWindow {
    id: window

    // The session on display: the device's, else the start page's.
    property int shownSession: 1

    title: "Oscillarium™ Software"
    width: 1000
    height: 700
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    Preference {
        id: device

        name: "test.consoleDevice"
        defaultValue: ""
    }

    Component.onCompleted: {
        if (device.value !== "")
            shownSession = Oscillarium.app.openDevice(device.value, 1, false, true)
    }

    Repeater {
        model: ApplicationProxyModel {
            requireVisible: true
        }
        delegate: TabLoader {
            anchors.fill: parent
            visible: session.sessionId === window.shownSession
        }
    }
}
