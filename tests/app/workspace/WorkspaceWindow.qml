import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// A window of the tests that opens a device and shows its tool workspace
// as a device page holds it. The test writes the device's address in place
// of the marker before the start.
ApplicationWindow {
    title: "Oscillarium™ Software"
    width: 1000
    height: 700
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    // The address, and the Nimb detect hint.
    Component.onCompleted: Oscillarium.app.openDevice("@ADDRESS@", 1, false, true)

    Repeater {
        model: ApplicationProxyModel {
            requireConnectable: true
        }

        delegate: DeviceWorkspace {
            id: workspace

            anchors.fill: parent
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
