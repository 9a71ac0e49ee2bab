import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts

// A thin upright rule between groups of a chart tool's title bar.
Rectangle {
    Layout.fillHeight: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4
    implicitWidth: 1
    color: Universal.baseMediumLowColor
}
