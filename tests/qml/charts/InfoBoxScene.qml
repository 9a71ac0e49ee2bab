import QtQuick
import Oscillarium

// An info box as the interaction area gives it its inputs: a chart model
// with one plot, a metrics object bound to the model's selection (or none,
// with useMetrics false) and the five calculators, all enabled unless a
// test says otherwise. The box stands at (20, 20) over a white background.
Rectangle {
    id: scene

    property bool useMetrics: true
    property string rangeMetric
    property string displayFormatY
    property bool refreshEnabled: false
    property bool allowZoomAndPan: true
    property alias model: model
    property alias plot: plot
    property alias metrics: metrics
    property alias box: box
    property alias avg: avg
    property alias slope: slope
    property alias sd: sd
    property alias max: max
    property alias min: min
    property var metricRequests: []

    width: 380
    height: 300
    color: "white"

    ChartModel {
        id: model

        ChartAxis {
            ChartPlot {
                id: plot
            }
        }
    }

    ChartMetrics {
        id: metrics

        plot: plot
        selectedData: model.selectedData
    }

    ChartMetricsAverage {
        id: avg

        metrics: scene.useMetrics ? metrics : null
        enabled: true
    }
    ChartMetricsSlope {
        id: slope

        metrics: scene.useMetrics ? metrics : null
        enabled: true
    }
    ChartMetricsStdDev {
        id: sd

        metrics: scene.useMetrics ? metrics : null
        enabled: true
    }
    ChartMetricsMax {
        id: max

        metrics: scene.useMetrics ? metrics : null
        enabled: true
    }
    ChartMetricsMin {
        id: min

        metrics: scene.useMetrics ? metrics : null
        enabled: true
    }

    ChartInfoBox {
        id: box

        x: 20
        y: 20
        chartModel: model
        rangeMetric: scene.rangeMetric
        displayFormatY: scene.displayFormatY
        refreshEnabled: scene.refreshEnabled
        allowZoomAndPan: scene.allowZoomAndPan
        avgMetric: avg
        slopeMetric: slope
        sdMetric: sd
        maxMetric: max
        minMetric: min
        onSetRangeMetric: metric => scene.metricRequests.push(metric)
    }
}
