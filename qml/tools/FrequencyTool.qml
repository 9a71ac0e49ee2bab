import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The output frequency of a clock: its lock status, its digital tuning (a
// relative step or an absolute value, in parts per 10^15), its analog
// tuning input and the effective tuning with its history. The families
// name their parameters differently; the rows follow what the telemetry
// reports. Changes go to the device only through the pack's
// "tools.frequency" module, and come back through the telemetry.
DeviceTool {
    id: tool

    readonly property bool digitalTuneSupported: digitalTune.hasValue
    readonly property bool analogTuneSupported: analogTune.hasValue
    readonly property bool isLocked: {
        const locked = orleLocked.currentValue
        return locked === true || (typeof locked === "number" && locked !== 0) || nimbStatus.currentValue === 0
    }
    readonly property string statusText: {
        if (isLocked)
            return "Physics Locked"
        if (nimbStatus.currentValue === 9)
            return "Sleeping"
        if (nimbStatus.currentValue === 15 || Number(orleState.currentValue) >= 100)
            return "Manual Operation"
        return "Acquiring Lock"
    }
    readonly property bool ready: dtuneTask.ready && atuneEnabled.ready && latchTask.ready
    readonly property string unitText: "Parts per 10<sup>15</sup>"

    // The tune as Apply sends it: group separators dropped.
    function tuneValue() {
        return Number(dtuneField.text.replace(/,/g, ""))
    }

    enabled: !(tool.session && tool.session.device.blocked)

    onActiveToolChanged: {
        if (activeTool)
            atuneEnabled.discardInput()
    }

    TelemetryParameterProxy {
        id: digitalTune

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "DigitalTuning"
            valueScalar: 1.0
        }
    }

    // Volts; the rubidium units report millivolts.
    TelemetryParameterProxy {
        id: analogTune

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Atune"
            valueScalar: 1.0
        }
        ParameterSelector {
            name: "AnalogTuning"
            valueScalar: 0.001
        }
    }

    TelemetryParameterProxy {
        id: analogTuneEnabled

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Mode"
            valueBitset: 1
        }
        ParameterSelector {
            name: "AnalogTuningEnabled"
        }
    }

    // Parts in 10^15; the Nimb "Steer" is in parts in 10^12.
    TelemetryParameterProxy {
        id: effectiveTune

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Steer"
            valueScalar: 1000.0
        }
        ParameterSelector {
            name: "EffectiveTuning"
            valueScalar: 1.0
        }
    }

    TelemetryParameterProxy {
        id: orleLocked

        telemetry: tool.telemetry
        valueDefault: false

        ParameterSelector {
            name: "Locked"
        }
    }

    TelemetryParameterProxy {
        id: orleState

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "ClockState"
        }
    }

    TelemetryParameterProxy {
        id: nimbStatus

        telemetry: tool.telemetry
        valueDefault: -1

        ParameterSelector {
            name: "Status"
        }
    }

    ScriptTask {
        id: dtuneTask

        objectName: "dtuneTask"
        session: tool.session

        function applyInput(pp15, absoluteTune) {
            if (absoluteTune)
                runScript("tools.frequency.setSteer", "require('tools.frequency').setSteerPP15(...)", pp15)
            else
                runScript("tools.frequency.addSteer", "require('tools.frequency').addSteerPP15(...)", pp15)
        }
        // A relative step stays, so that it can be applied again at once.
        function discardInput() {
            if (dtuneMode.currentIndex === 1)
                dtuneField.text = ""
        }

        onFinished: discardInput()
    }

    ScriptTask {
        id: latchTask

        objectName: "latchTask"
        session: tool.session

        function latch() {
            runScript("tools.frequency.latch", "require('tools.frequency').latch()")
        }
    }

    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            text: "Frequency Adjustment"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        GridLayout {
            id: grid

            objectName: "frequencyGrid"
            Layout.fillWidth: true
            columns: 5
            columnSpacing: Theme.em(1)
            rowSpacing: Theme.em(1 / 2)

            RowLabel {
                text: "Lock Status:"
            }
            ValueText {
                objectName: "statusText"
                text: tool.statusText
            }
            Item {
                Layout.columnSpan: 3
                implicitHeight: 1
            }

            RowLabel {
                text: "Digital Tune:"
                visible: tool.digitalTuneSupported
            }
            ValueText {
                objectName: "digitalTuneText"
                visible: tool.digitalTuneSupported
                text: String(Number(digitalTune.currentValue))
            }
            UnitText {
                Layout.columnSpan: 3
                visible: tool.digitalTuneSupported
                text: tool.unitText
            }

            // The row above carries the label while it shows.
            RowLabel {
                objectName: "dtuneLabel"
                text: "Digital Tune:"
                opacity: tool.digitalTuneSupported ? 0 : 1
            }
            TextFieldNormal {
                id: dtuneField

                objectName: "dtuneField"
                // Wide enough for its placeholder, which it cut short.
                Layout.preferredWidth: Math.max(Theme.em(8), placeholderFitWidth)
                Layout.alignment: Qt.AlignBaseline
                enabled: tool.ready
                horizontalAlignment: TextInput.AlignRight
                tooltip: "Enter a digital tune in Parts-per 10^15"
                placeholderText: "Enter digital tune"
                maximumLength: 10
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                // The C locale, like the shared editors: what it accepts is
                // what Apply reads ("," groups digits, "." never does).
                validator: DoubleValidator {
                    bottom: -2e9
                    top: 2e9
                    decimals: 0
                    notation: DoubleValidator.ScientificNotation
                    locale: "C"
                }
                color: text !== "" && !acceptableInput ? "red" : defaultTextColor
                font.bold: text !== "" && !acceptableInput

                onActiveFocusChanged: {
                    if (activeFocus)
                        Qt.callLater(dtuneField.selectAll)
                }
                Keys.onEscapePressed: function (event) {
                    dtuneField.clear()
                    dtuneButton.forceActiveFocus()
                    event.accepted = true
                }
            }
            UnitText {
                text: tool.unitText
            }
            ComboBox {
                id: dtuneMode

                objectName: "dtuneMode"
                Layout.alignment: Qt.AlignBaseline
                enabled: tool.ready
                implicitContentWidthPolicy: ComboBox.WidestText
                model: ["Relative tune", "Absolute tune"]
                Accessible.name: "Digital tune mode"
            }
            Button {
                id: dtuneButton

                objectName: "dtuneButton"
                Layout.preferredWidth: Theme.em(8)
                Layout.alignment: Qt.AlignBaseline
                text: "Apply"
                enabled: tool.ready && dtuneField.acceptableInput
                         && (dtuneMode.currentIndex === 1 || tool.tuneValue() !== 0)
                ToolTip.text: dtuneMode.currentIndex === 1 ? "Apply the absolute digital tune"
                                                           : "Apply a relative digital tune adjustment"
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                onClicked: dtuneTask.applyInput(tool.tuneValue(), dtuneMode.currentIndex === 1)
            }

            RowLabel {
                text: "Analog Tune:"
                visible: tool.analogTuneSupported
            }
            ValueText {
                objectName: "analogTuneText"
                visible: tool.analogTuneSupported
                opacity: analogTuneEnabled.currentValue > 0 ? 1 : 0
                text: analogTune.valueFormatted
            }
            ParameterCheckBox {
                id: atuneEnabled

                objectName: "atuneEnabled"
                Layout.columnSpan: 3
                Layout.preferredWidth: Theme.em(8)
                Layout.alignment: Qt.AlignRight | Qt.AlignBaseline
                session: tool.session
                visible: tool.analogTuneSupported
                enabled: tool.ready
                text: "Enabled"
                parameterValue: Number(analogTuneEnabled.currentValue)
                applyScript: "require('tools.frequency').enableAnalogTuning(...)"
                Accessible.name: "Analog tuning"
                ToolTip.text: "Enable/disable analog tuning immediately (when supported)"

                // Applied at once: the box's own handler has marked it
                // modified before this one runs.
                onToggled: atuneEnabled.applyInput()
            }

            Rectangle {
                Layout.columnSpan: 5
                Layout.fillWidth: true
                implicitHeight: 1
                color: Universal.baseMediumColor
            }

            RowLabel {
                text: "Effective Tune:"
            }
            ValueText {
                objectName: "effectiveTuneText"
                opacity: effectiveTune.hasValue ? 1 : 0
                text: String(Number(effectiveTune.currentValue))
            }
            UnitText {
                text: tool.unitText
            }
            Button {
                id: latchButton

                objectName: "latchButton"
                Layout.columnSpan: 2
                Layout.preferredWidth: Theme.em(8)
                Layout.alignment: Qt.AlignRight | Qt.AlignBaseline
                text: "Latch"
                enabled: tool.ready
                ToolTip.text: "Store the current digital tuning to non-volatile memory"
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                onClicked: latchTask.latch()
            }
        }

        Item {
            implicitHeight: Theme.em(1)
        }

        ToolChartLoader {
            objectName: "effectiveTuneChart"
            session: tool.session
            proxy: effectiveTune
        }
    }

    component RowLabel: TextH3 {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
        horizontalAlignment: Text.AlignRight
    }

    component UnitText: TextNormal {
        Layout.alignment: Qt.AlignBaseline
        textFormat: Text.RichText
        // A screen reader reads the name as it stands: the power without
        // its markup ("Parts per 10^15").
        Accessible.name: text.replace(/<sup>/g, "^").replace(/<[^>]*>/g, "")
    }

    component ValueText: SelectableText {
        Layout.alignment: Qt.AlignBaseline | Qt.AlignRight
        horizontalAlignment: Text.AlignRight
        font: Theme.boldFont
        color: Universal.accent
    }
}
