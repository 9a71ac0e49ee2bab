import QtQuick
import Qt.labs.platform as Platform
import Oscillarium

// The vertical range modes of one chart axis, as a popup menu; a choice
// sets the axis's mode.
Platform.Menu {
    id: menu

    required property ChartAxis axis

    RangeItem {
        text: qsTr("Visible")
        mode: 0
    }
    RangeItem {
        text: qsTr("Visible [+]")
        mode: 1
    }
    RangeItem {
        text: qsTr("6 sigma")
        mode: 2
    }
    RangeItem {
        text: qsTr("3 sigma")
        mode: 3
    }
    RangeItem {
        text: qsTr("1 sigma")
        mode: 4
    }
    RangeItem {
        text: qsTr("Logarithmic")
        mode: 5
    }

    component RangeItem: Platform.MenuItem {
        required property int mode

        objectName: "rangeMode" + mode
        icon.name: "range-y-mode" + mode
        icon.mask: true
        onTriggered: menu.axis.rangeModeY = mode
    }
}
