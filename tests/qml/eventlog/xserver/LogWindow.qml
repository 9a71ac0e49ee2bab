import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// A window of the tests that opens devices and shows the tool workspace of
// each side by side, as device pages hold them. The test writes the
// devices' addresses and detect hints over the mark below.
ApplicationWindow {
    id: window

    title: "Oscillarium™ Software"
    width: 1800
    height: 700
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    readonly property var devices: [@DEVICES@]

    Component.onCompleted: {
        for (const device of devices)
            Oscillarium.app.openDevice(device.address, device.detectHint, false, true)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: ApplicationProxyModel {
                requireConnectable: true
            }
            delegate: DeviceWorkspace {
                id: workspace

                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                // A page of its own, as a device tab's page is in the
                // program: the two workspaces' controls are read apart.
                Accessible.role: Accessible.Pane
                Accessible.name: workspace.session.title
                header: Component {
                    Label {
                        verticalAlignment: Text.AlignVCenter
                        font: Theme.H3Font
                        text: workspace.session.title
                    }
                }
            }
        }
    }
}
