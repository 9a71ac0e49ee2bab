import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// A window of the tests that shows each visible session's tab frame, one
// over the other, as the main window's page stack does: the frames as the
// program draws them before the main window has tabs.
ApplicationWindow {
    title: "Oscillarium™ Software"
    width: 1000
    height: 700
    visible: true

    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt

    Repeater {
        model: ApplicationProxyModel {
            requireVisible: true
        }
        delegate: TabLoader {
            anchors.fill: parent
            visible: index === 0
        }
    }
}
