import QtQuick
import QtCharts
import Oscillarium

// The tick labels of a chart's X axis for a screen reader, as
// ChartAxisLabels gives those of a Y axis: a text over the strip below (or
// above) the plot area where the chart draws them, read from the first
// label to the last ("Bottom axis: 0, 10, 20, 30"). Draws nothing.
Item {
    id: root

    required property ChartView chart
    required property ChartModel source
    readonly property bool onTop: (source.alignmentX & Qt.AlignTop) !== 0

    parent: chart
    x: chart.plotArea.x
    y: onTop ? 0 : chart.plotArea.y + chart.plotArea.height
    width: chart.plotArea.width
    height: onTop ? chart.plotArea.y : chart.height - y
    visible: source.visibleX && source.labelsX.length > 0

    Accessible.role: Accessible.StaticText
    Accessible.name: (onTop ? qsTr("Top axis") : qsTr("Bottom axis")) + ": " + source.labelsX.join(", ")
}
