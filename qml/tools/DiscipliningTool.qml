import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// How a device's 1 PPS output is synchronised, shaped and disciplined to an
// external reference. Every setting is an editor that holds the user's
// input until "Apply"; the device's new state comes back through the
// telemetry, never from a task's result.
DeviceTool {
    id: tool

    readonly property bool jamSyncingSupported: jamSyncing.parameter !== null
    // 0 off, 1 disciplining, 2 measurement only; a unit switching between
    // the two may report both on for a moment.
    readonly property int disciplineMode: {
        const mode = Math.min(Number(disciplining.currentValue) + 2 * Number(phaseMetering.currentValue), 2)
        return isNaN(mode) ? 0 : Math.trunc(mode)
    }
    readonly property var editors: [autoSyncCheckbox, phaseLimitField, pulseWidthField, pulseOffsetField, tau0Field,
        discOkThresholdField, cableDelayField, disciplineModeCombo]
    readonly property var textFields: [phaseLimitField, pulseWidthField, pulseOffsetField, tau0Field,
        discOkThresholdField, cableDelayField]
    readonly property bool ready: !applyChain.active && editors.every(editor => editor.ready)
    readonly property bool inputModified: editors.some(editor => editor.modified)
    // An untouched field is never sent, so only what the user typed counts:
    // a device without a time constant must not hold up a pulse width.
    readonly property bool validInput: textFields.every(field => !field.modified || field.validInput)

    // The editors apply one after another in this order, the mode last, so
    // that the device takes the settings before the mode that uses them.
    function applyInput() {
        if (applyChain.active)
            return
        applyChain.pending = editors.slice()
        applyChain.active = true
        applyChain.next()
    }

    function discardInput() {
        for (const editor of [autoSyncCheckbox, phaseLimitField, pulseWidthField, pulseOffsetField,
                              disciplineModeCombo, tau0Field, discOkThresholdField, cableDelayField])
            editor.discardInput()
    }

    enabled: !(tool.session && tool.session.device.blocked)

    onActiveToolChanged: {
        if (activeTool)
            discardInput()
    }

    QtObject {
        id: applyChain

        property bool active: false
        property var pending: []
        // The editor whose task runs; the next starts when it has ended.
        property Item waiting: null

        function next() {
            while (pending.length > 0) {
                const editor = pending.shift()
                editor.applyInput()
                if (!editor.ready) {
                    waiting = editor
                    return
                }
            }
            waiting = null
            active = false
        }
    }

    Connections {
        target: applyChain.waiting

        function onReadyChanged() {
            if (applyChain.waiting.ready) {
                applyChain.waiting = null
                Qt.callLater(applyChain.next)
            }
        }
    }

    // A new telemetry starts the charts over: live again, nothing selected.
    Connections {
        target: tool.session

        function onTelemetryChanged() {
            discipliningCharts.tracking = true
            discipliningCharts.clearSelection()
        }
    }

    TelemetryParameterProxy {
        id: autoSync

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Mode"
            valueBitset: 8
        }
    }

    TelemetryParameterProxy {
        id: phaseLimit

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "PhaseLimit"
        }
    }

    TelemetryParameterProxy {
        id: jamSyncing

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "JamSyncing"
        }
    }

    // The Nimb family reports microseconds.
    TelemetryParameterProxy {
        id: pulseWidth

        telemetry: tool.telemetry
        valueDefault: 20000

        ParameterSelector {
            deviceType: "nimb*"
            name: "PpsWidth"
            valueScalar: 1000
        }
        ParameterSelector {
            deviceType: "orle"
            name: "PpsWidth"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "PpsWidth"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "PpsWidth"
        }
    }

    TelemetryParameterProxy {
        id: pulseOffset

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "PpsOffset"
        }
    }

    TelemetryParameterProxy {
        id: disciplining

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "Mode"
            valueBitset: 16
        }
        ParameterSelector {
            deviceType: "orle"
            name: "Disciplining"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "Disciplining"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "Disciplining"
        }
    }

    TelemetryParameterProxy {
        id: phaseMetering

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "Mode"
            valueBitset: 4
        }
        ParameterSelector {
            deviceType: "orle"
            name: "PhaseMetering"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "PhaseMetering"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "PhaseMetering"
        }
    }

    TelemetryParameterProxy {
        id: tau0

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "PpsTau"
        }
        ParameterSelector {
            deviceType: "orle"
            name: "TauPps0"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "TauPps0"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "TauPps0"
        }
    }

    TelemetryParameterProxy {
        id: discOkThreshold

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "DiscOkThreshold"
        }
        ParameterSelector {
            deviceType: "orle"
            name: "DisciplineThresholdPps0"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "DisciplineThresholdPps0"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "DisciplineThresholdPps0"
        }
    }

    // The Nimb family reports picoseconds.
    TelemetryParameterProxy {
        id: cableDelay

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "CableDelay"
            valueScalar: 0.001
        }
        ParameterSelector {
            deviceType: "orle"
            name: "CableDelay"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "CableDelay"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "CableDelay"
        }
    }

    // The Nimb "DiscOK" is 0 unlocked, 1 locked, 2 holdover: only bit 0
    // counts as locked.
    TelemetryParameterProxy {
        id: discLocked

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            deviceType: "nimb*"
            name: "DiscOK"
            valueBitset: 1
        }
        ParameterSelector {
            deviceType: "orle"
            name: "DisciplineLocked"
        }
        ParameterSelector {
            deviceType: "woldb"
            name: "DisciplineLocked"
        }
        ParameterSelector {
            deviceType: "welkb*"
            name: "DisciplineLocked"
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
        id: phase

        telemetry: tool.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Phase"
        }
        ParameterSelector {
            name: "TIC"
        }
    }

    DeviceCapability {
        id: syncNowCapability

        deviceInfo: tool.session ? tool.session.deviceInfo : null
        name: "disciplining.sync"
        defaultValue: false
    }

    ChartGroup {
        id: discipliningCharts
    }

    ScriptTask {
        id: syncTask

        function syncNow() {
            runScript("tools.disciplining.syncNow", "require('tools.disciplining').syncNow()")
        }

        session: tool.session
    }

    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            text: "1PPS Disciplining"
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

            Layout.fillWidth: true
            columns: 3
            columnSpacing: Theme.em(1)

            RowLabel {
                text: "Auto Sync:"
                visible: autoSyncCheckbox.visible
            }
            ParameterCheckBox {
                id: autoSyncCheckbox

                objectName: "autoSyncCheckbox"
                Layout.preferredWidth: Theme.em(14)
                session: tool.session
                enabled: tool.ready
                text: "Enabled"
                // Read by the label of its row: "Enabled" alone says not what.
                Accessible.name: "Auto Sync"
                parameterValue: autoSync.currentValue
                supported: autoSync.hasValue
                applyScript: "require('tools.disciplining').enableAutoSync(...)"
                ToolTip.text: "Automatically jam sync PPS to remove phase error"
            }
            Item {
                implicitHeight: 1
                visible: autoSyncCheckbox.visible
            }

            RowLabel {
                text: "Phase Limit:"
                visible: phaseLimitField.visible
            }
            ParameterTextField {
                id: phaseLimitField

                objectName: "phaseLimitField"
                Layout.preferredWidth: Theme.em(14)
                Layout.alignment: Qt.AlignBaseline
                session: tool.session
                enabled: tool.ready
                parameterValue: phaseLimit.currentValue
                minValid: 1
                maxValid: 1000000
                supported: phaseLimit.hasValue
                applyScript: "return device:setParam('PhaseLimit',...)"
                tooltip: "Maximum phase measurement before automatic jam sync"
            }
            UnitText {
                text: "ns"
                Layout.preferredWidth: Theme.em(4)
                visible: phaseLimitField.visible
            }

            // Kept in place while no synchronisation runs, so that the rows
            // below do not move when it starts.
            Text {
                objectName: "jamSyncingText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                visible: tool.jamSyncingSupported
                opacity: Number(jamSyncing.currentValue)
                text: "Jam syncing..."
                font: Theme.boldFont
                color: Universal.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ProgressBar {
                objectName: "jamSyncingBar"
                Layout.columnSpan: 2
                Layout.fillWidth: true
                visible: tool.jamSyncingSupported
                opacity: Number(jamSyncing.currentValue)
                indeterminate: true
            }

            Item {
                Layout.columnSpan: 3
                Layout.fillWidth: true
            }

            RowLabel {
                text: "Pulse Width:"
            }
            ParameterTextField {
                id: pulseWidthField

                objectName: "pulseWidthField"
                Layout.preferredWidth: Theme.em(14)
                Layout.alignment: Qt.AlignBaseline
                session: tool.session
                enabled: tool.ready
                parameterValue: pulseWidth.currentValue
                minValid: 10
                maxValid: 500000000
                applyScript: "require('tools.disciplining').setPpsWidthNanos(...)"
                tooltip: "Width of the 1PPS output pulse"
            }
            UnitText {
                text: "ns"
            }

            RowLabel {
                text: "Pulse Offset:"
                visible: pulseOffsetField.visible
            }
            ParameterTextField {
                id: pulseOffsetField

                objectName: "pulseOffsetField"
                Layout.preferredWidth: Theme.em(14)
                Layout.alignment: Qt.AlignBaseline
                session: tool.session
                enabled: tool.ready
                parameterValue: pulseOffset.currentValue
                minValid: -83886070
                maxValid: 83886070
                supported: pulseOffset.hasValue
                applyScript: "return device:setParam('PpsOffset',...)"
                tooltip: "Offset of the 1PPS output pulse"
            }
            UnitText {
                text: "ns"
                visible: pulseOffsetField.visible
            }

            Item {
                Layout.columnSpan: 3
                implicitHeight: Theme.em(1)
            }

            RowLabel {
                text: "Disciplining:"
            }
            ParameterComboBox {
                id: disciplineModeCombo

                objectName: "disciplineModeCombo"
                Layout.preferredWidth: Theme.em(14)
                session: tool.session
                enabled: tool.ready
                parameterValue: tool.disciplineMode
                // Named by the label of its row, not by its choice.
                Accessible.name: "Disciplining mode"
                textRole: "text"
                valueRole: "value"
                model: [
                    {text: "Disabled", value: 0},
                    {text: "Enabled", value: 1},
                    {text: "Measurement Only", value: 2}
                ]
                applyScript: "require('tools.disciplining').setDisciplineMode(...)"
                ToolTip.text: "Disciplining to 1PPS reference input"
            }
            Item {
                implicitWidth: 1
            }

            RowLabel {
                text: "Time Constant:"
            }
            ParameterTextField {
                id: tau0Field

                objectName: "tau0Field"
                Layout.preferredWidth: Theme.em(14)
                Layout.alignment: Qt.AlignBaseline
                session: tool.session
                enabled: tool.ready
                parameterValue: tau0.currentValue
                minValid: 1
                maxValid: 100000
                applyScript: "require('tools.disciplining').setPpsTau0(...)"
                tooltip: "Disciplining time constant (tau)"
            }
            UnitText {
                text: "seconds"
            }

            RowLabel {
                text: "Discipline Threshold:"
            }
            ParameterTextField {
                id: discOkThresholdField

                objectName: "discOkThresholdField"
                Layout.preferredWidth: Theme.em(14)
                Layout.alignment: Qt.AlignBaseline
                session: tool.session
                enabled: tool.ready
                parameterValue: discOkThreshold.currentValue
                minValid: 1
                maxValid: 1000000000
                applyScript: "require('tools.disciplining').setDiscThreshold0(...)"
                tooltip: "Disciplining lock indication threshold"
            }
            UnitText {
                text: "ns"
            }

            RowLabel {
                text: "Cable Delay:"
            }
            ParameterTextField {
                id: cableDelayField

                objectName: "cableDelayField"
                Layout.preferredWidth: Theme.em(14)
                Layout.alignment: Qt.AlignBaseline
                session: tool.session
                enabled: tool.ready
                parameterValue: cableDelay.currentValue
                minValid: -500000000
                maxValid: 500000000
                precision: 3
                applyScript: "require('tools.disciplining').setCableDelayNanos(...)"
                tooltip: "1PPS cable length compensation"
            }
            UnitText {
                text: "ns"
            }

            // Shown only while disciplining: the lock means nothing otherwise.
            RowLabel {
                text: "Discipline Status:"
                opacity: discLockedIcon.opacity
            }
            SelectableText {
                id: discLockedText

                objectName: "discLockedText"
                Layout.alignment: Qt.AlignBaseline
                opacity: discLockedIcon.opacity
                text: discLocked.currentValue === true || Number(discLocked.currentValue) > 0
                      ? "Locked to reference" : "Outside threshold"
                font: Theme.boldFont
                color: Universal.accent
            }
            ImageOfIcon {
                id: discLockedIcon

                objectName: "discLockedIcon"
                Layout.preferredHeight: size
                name: Number(discLocked.currentValue) > 0 ? "locked" : "unlocked"
                size: Math.trunc(discLockedText.implicitHeight * 2)
                opacity: tool.disciplineMode === 1 ? 1 : 0
            }

            Rectangle {
                Layout.columnSpan: 3
                Layout.fillWidth: true
                implicitHeight: 1
                color: Universal.baseHighColor
            }

            RowLayout {
                Layout.columnSpan: 3
                Layout.fillWidth: true

                Button {
                    objectName: "discardButton"
                    Layout.preferredWidth: Theme.em(8)
                    text: "Discard"
                    enabled: tool.ready && tool.inputModified
                    onClicked: tool.discardInput()
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "syncNowButton"
                    Layout.preferredWidth: Theme.em(8)
                    text: "Sync Now"
                    visible: syncNowCapability.value === true
                    enabled: syncTask.ready
                    onClicked: syncTask.syncNow()
                    ToolTip.text: "Synchronize to the next reference pulse (within 1 second)"
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000
                }
                Button {
                    objectName: "applyButton"
                    Layout.preferredWidth: Theme.em(8)
                    text: "Apply"
                    enabled: tool.ready && tool.inputModified && tool.validInput
                    onClicked: tool.applyInput()
                }
            }
        }

        Item {
            implicitHeight: Theme.em(1)
        }

        ToolChartLoader {
            objectName: "phaseChart"
            session: tool.session
            chartGroup: discipliningCharts
            defaultRangeMetric: "sd"
            proxy: phase
        }

        Item {
            implicitHeight: Theme.em(1)
        }

        ToolChartLoader {
            objectName: "tuningChart"
            session: tool.session
            chartGroup: discipliningCharts
            defaultRangeMetric: "sd"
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
    }
}
