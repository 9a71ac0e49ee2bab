import QtQuick
import QtQuick.Controls.Universal
import QtCharts
import Oscillarium

// The chart of a chart tool page: a chart view without margins, shadow or
// animation whose plot area begins ten average label characters in, with
// the summary bar above the plot area and the interaction layer over it,
// whose shortcuts move the chart model's view. The page declares the chart
// model (with this view as its chart) and says whether it holds the focus,
// which shows the summary bar.
ChartView {
    id: theChart

    required property ChartModel chartModel
    // The measuring context of the interaction layer's info box, or null.
    property ChartMetrics metrics: null
    // Whether the page holding the chart has the keyboard focus.
    property bool pageHasFocus: false
    readonly property alias interactionArea: interactionArea
    // Where the plot's left edge goes: ten average characters of the axis
    // labels.
    readonly property int targetPlotX: Math.floor(10 * axisTextMetrics.averageCharacterWidth)
    readonly property alias fixingPlotArea: aligner.fixing

    // The view moved by an eighth of its width, left (-1) or right (1); the
    // model keeps it within its bounds.
    function nudge(direction) {
        const view = chartModel.viewRangeX
        chartModel.viewRangeX = Qt.rect(view.x + direction * view.width / 8, view.y, view.width, view.height)
    }

    objectName: "theChart"
    margins.left: 0
    margins.top: 0
    margins.right: 0
    margins.bottom: 0
    titleFont: Theme.H1Font
    backgroundColor: Universal.altHighColor
    dropShadowEnabled: false
    legend.visible: false
    animationOptions: ChartView.NoAnimation
    backgroundRoundness: 0
    antialiasing: true

    FontMetrics {
        id: axisTextMetrics

        font.family: Theme.font.family
        font.pointSize: 8
        font.preferShaping: false
    }

    PlotAreaAligner {
        id: aligner

        chart: theChart
        targetX: theChart.targetPlotX
    }

    // The axes' tick labels for a screen reader.
    Repeater {
        parent: theChart
        model: theChart.chartModel

        ChartAxisLabels {
            chart: theChart
        }
    }
    ChartXAxisLabels {
        chart: theChart
        source: theChart.chartModel
    }

    ChartSummaryBar {
        objectName: "summaryBar"
        parent: theChart
        chartModel: theChart.chartModel
        x: Math.round(theChart.plotArea.x)
        y: Math.floor(theChart.plotArea.y) - 10
        width: Math.round(theChart.plotArea.width)
        height: 6
        opacity: 0.5
        visible: theChart.pageHasFocus && theChart.chartModel.dataRangeX.width > 0
    }

    ChartInteractionArea {
        id: interactionArea

        objectName: "interactionArea"
        parent: theChart
        x: Math.round(theChart.plotArea.x)
        y: Math.round(theChart.plotArea.y)
        width: Math.round(theChart.plotArea.width)
        height: Math.round(theChart.plotArea.height)
        chartModel: theChart.chartModel
        allowSelection: true
        metrics: theChart.metrics
        focus: true

        onShortcutZoomIn: theChart.chartModel.zoomX(0.5, 0.5)
        onShortcutZoomOut: theChart.chartModel.zoomX(2.0, 0.5)
        onShortcutZoomOutFully: theChart.chartModel.zoomAll()
        onShortcutHome: theChart.chartModel.panToBeginning()
        onShortcutEnd: theChart.chartModel.panToEnd()
        onShortcutNudgeLeft: theChart.nudge(-1)
        onShortcutNudgeRight: theChart.nudge(1)
    }
}
