import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// A window of the tests that opens one device and shows its tab frame, the
// status bar at its foot, as the main window shows a device tab. The test
// writes the device's address and detect hint over the two marks below.
ApplicationWindow {
    title: "Oscillarium™ Software"
    width: 1000
    height: 500
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    readonly property string address: "@ADDRESS@"
    readonly property int detectHint: @DETECT_HINT@

    Component.onCompleted: Oscillarium.app.openDevice(address, detectHint, false, true)

    Repeater {
        model: ApplicationProxyModel {
            requireVisible: true
        }
        delegate: TabLoader {
            anchors.fill: parent
            visible: session.device.connectable
        }
    }
}
