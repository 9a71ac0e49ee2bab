import QtQuick
import QtQuick.Controls
import Oscillarium

// The unit temperature in whole degrees Celsius: a Nimb reports Temp in
// degrees, an Orle, Wold or Welk unit Temperature in thousandths.
StatusBarText {
    id: root

    required property Session session
    readonly property alias temperature: temperature

    visible: root.session !== null && root.session.device.isConnected && temperature.hasValue
    // Halves round up, as Math.round does; -0 is written 0.
    text: Math.round(temperature.currentValue) + "\u00B0C"
    icon.name: "thermometer"
    ToolTip.text: qsTr("Temperature")
    Accessible.name: ToolTip.text + " " + root.text

    TelemetryParameterProxy {
        id: temperature

        telemetry: root.session !== null ? root.session.telemetry : null
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "Temp"
        }
        ParameterSelector {
            deviceType: "orle"
            name: "Temperature"
            valueScalar: 0.001
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "Temperature"
            valueScalar: 0.001
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "Temperature"
            valueScalar: 0.001
        }
    }
}
