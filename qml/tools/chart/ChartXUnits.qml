import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// The units of a chart's horizontal axis, for a chart tool's title bar: a
// box of the six units, or where space is limited a button that steps
// through them. The chart model follows scalingMode and unitsText.
RowLayout {
    id: units

    property bool spaceIsLimited: false
    // The ChartModel scaling mode of the chosen units, and their name.
    readonly property int scalingMode: xAxisUnits.currentValue
    readonly property string unitsText: xAxisUnits.currentText

    function step() {
        xAxisUnits.currentIndex = (xAxisUnits.currentIndex + 1) % xAxisUnits.count
    }

    Layout.fillHeight: true
    Layout.fillWidth: false
    spacing: Theme.em(1 / 6)

    ComboBox {
        id: xAxisUnits

        objectName: "xAxisUnits"
        Layout.fillHeight: true
        visible: !units.spaceIsLimited
        font: Theme.font
        flat: true
        focusPolicy: Qt.NoFocus
        textRole: "text"
        valueRole: "mode"
        displayText: "x: " + currentText
        model: [{"text": qsTr("Seconds"), "mode": 0}, {"text": qsTr("Minutes"), "mode": 1},
            {"text": qsTr("Hours"), "mode": 2}, {"text": qsTr("Days"), "mode": 3},
            {"text": qsTr("MJD"), "mode": 4}, {"text": qsTr("Log 10"), "mode": 5}]
        Accessible.name: qsTr("X axis units")
    }

    ChartBarButton {
        objectName: "xUnitsButton"
        visible: !xAxisUnits.visible
        text: qsTr("Toggle X axis units")
        icon.name: "scale-x-mode" + xAxisUnits.currentValue
        onClicked: units.step()
        // The second click of a double click is one more step.
        onDoubleClicked: units.step()
    }
}
