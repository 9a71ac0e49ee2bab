import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// A window of the tests that opens devices and shows the tab frame of each,
// the status bar at its foot, one above the other, as the main window shows
// a device tab. The test writes the devices' addresses and detect hints
// over the mark below.
ApplicationWindow {
    id: window

    title: "Oscillarium™ Software"
    width: 1000
    height: 500
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    readonly property var devices: [@DEVICES@]

    Component.onCompleted: {
        for (const device of devices)
            Oscillarium.app.openDevice(device.address, device.detectHint, false, true)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: ApplicationProxyModel {
                requireVisible: true
            }
            delegate: TabLoader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: session.device.connectable
            }
        }
    }
}
