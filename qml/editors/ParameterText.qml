import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The formatted value of one telemetry parameter, selectable, in bold accent
// colour; "---" in the alert colour while there is no parameter (also after
// the parameter object was deleted: the property then reads null).
SelectableText {
    id: root

    required property TelemetryParameter parameter
    property bool alert: false
    property color alertColor: "red"

    text: parameter ? parameter.valueFormatted : "---"
    font.family: Theme.boldFont.family
    font.pointSize: Theme.boldFont.pointSize
    font.weight: Theme.boldFont.weight
    color: Universal.accent

    ToolTip.text: (parameter ? parameter.name : "Missing") + " parameter"
    ToolTip.visible: parameter !== null && hover.hovered
    ToolTip.delay: 1000
    ToolTip.timeout: 5000

    HoverHandler {
        id: hover
    }

    // In this order: a disabled item shows nothing, whatever the alert says.
    states: [
        State {
            name: "disabled"
            when: !root.enabled
            PropertyChanges {
                target: root
                text: ""
            }
        },
        State {
            name: "alert"
            when: root.alert || !root.parameter
            PropertyChanges {
                target: root
                color: root.alertColor
            }
        }
    ]
}
