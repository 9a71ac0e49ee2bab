import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// The view navigation of a chart tool's title bar: back to the beginning,
// a choice of view widths, and following the newest data. The two buttons
// hand the keyboard focus to focusTarget afterwards so that the chart's
// shortcuts work at once; the width choice leaves the focus alone.
RowLayout {
    id: navigation

    required property ChartModel chartModel
    // Takes the keyboard focus after a button's action.
    required property Item focusTarget
    property bool spaceIsLimited: false
    // Whether the data still come in: names the track button.
    property bool live: false

    Layout.fillHeight: true
    Layout.fillWidth: false
    spacing: Theme.em(1 / 6)

    ChartBarButton {
        objectName: "beginningButton"
        text: qsTr("To beginning")
        icon.name: "reverse-track"
        enabled: navigation.chartModel.dataRangeX.left < navigation.chartModel.viewRangeX.left
        onClicked: {
            navigation.chartModel.panToBeginning()
            navigation.focusTarget.forceActiveFocus()
        }
    }

    ComboBox {
        objectName: "zoomChoice"
        Layout.fillHeight: true
        visible: !navigation.spaceIsLimited
        font: Theme.font
        flat: true
        focusPolicy: Qt.NoFocus
        textRole: "text"
        valueRole: "seconds"
        displayText: qsTr("Zoom to...")
        model: [{"text": qsTr("Full"), "seconds": 0}, {"text": qsTr("1 Hour"), "seconds": 3600},
            {"text": qsTr("10 Mins"), "seconds": 600}, {"text": qsTr("1 Min"), "seconds": 60}]
        Accessible.name: displayText
        onActivated: function (index) {
            const seconds = model[index].seconds
            navigation.chartModel.zoomToWidth(seconds > 0 ? seconds : navigation.chartModel.dataRangeX.width)
        }
    }

    ChartBarButton {
        objectName: "trackButton"
        text: navigation.live ? qsTr("Track live data stream") : qsTr("To end")
        icon.name: "forward-track"
        enabled: !navigation.chartModel.tracking
        onClicked: {
            navigation.chartModel.tracking = true
            navigation.focusTarget.forceActiveFocus()
        }
    }
}
