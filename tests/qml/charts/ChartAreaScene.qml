import QtQuick
import Oscillarium

// A chart in miniature: a white background, a chart model with one axis and
// one plot, and the interaction area laid over the plot area at (20, 20).
// The keys the area leaves are collected in passedKeys, and the wheel
// events it leaves are counted in passedWheels.
Rectangle {
    property var passedKeys: []
    property alias passedWheels: wheelSink.wheels
    property alias catchesWheels: wheelSink.enabled
    property alias model: model
    property alias axis: axis
    property alias plot: plot
    property alias area: area
    property alias metrics: metrics

    width: 340
    height: 240
    color: "white"
    Keys.onPressed: event => passedKeys.push(event.key)

    ChartModel {
        id: model

        ChartAxis {
            id: axis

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

    MouseArea {
        id: wheelSink

        property int wheels: 0

        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => wheels++
    }

    ChartInteractionArea {
        id: area

        x: 20
        y: 20
        width: 300
        height: 200
        chartModel: model
    }
}
