import QtQuick
import QtCharts
import Oscillarium

// The tick labels of one Y axis of a chart for a screen reader: a text over
// the strip beside the plot area where the chart draws them, read from the
// bottom label to the top one ("Left axis: -1, -0.5, 0, 0.5, 1"). The
// chart draws the labels; this item draws nothing.
Item {
    id: root

    required property ChartView chart
    required property ChartAxis axis
    readonly property bool onRight: axis ? (axis.alignmentY & Qt.AlignRight) !== 0 : false

    parent: chart
    x: onRight ? chart.plotArea.x + chart.plotArea.width : 0
    y: chart.plotArea.y
    width: onRight ? chart.width - x : chart.plotArea.x
    height: chart.plotArea.height
    visible: axis !== null && axis.labelsY.length > 0

    Accessible.role: Accessible.StaticText
    Accessible.name: axis ? (onRight ? qsTr("Right axis") : qsTr("Left axis")) + ": " + axis.labelsY.join(", ") : ""
}
