import QtQuick
import QtQuick.Layouts
import Oscillarium

// The chart of one parameter under a tool page's settings: a tile that
// builds in the background, so that the settings show first, and stays
// open (no close button, no dragging).
Loader {
    id: chartLoader

    required property Session session
    required property TelemetryParameterProxy proxy
    property ChartGroup chartGroup: null
    property string defaultRangeMetric

    Layout.fillWidth: true
    Layout.preferredHeight: Theme.em(14)
    active: true
    asynchronous: true
    sourceComponent: LargeTile {
        session: chartLoader.session
        series: chartLoader.proxy.timeSeries
        title: chartLoader.proxy.timeSeries ? chartLoader.proxy.timeSeries.name : ""
        chartGroup: chartLoader.chartGroup
        defaultRangeMetric: chartLoader.defaultRangeMetric
        closable: false
        showValue: true
        alignYRangeMode: Qt.AlignRight
        showXScaling: true
        showZoomWidth: true
        showTracking: true
    }
}
