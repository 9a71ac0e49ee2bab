import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The clock of a cesium-beam unit beside the computer's: the unit's time is
// read about once a minute, so between readings it is predicted from the
// computer's clock. The unit's time and date can be set from the computer
// or typed, a leap second scheduled, the 1 PPS inputs armed and the epoch
// moved. Every change goes through a Lua task; new values come back only
// through the telemetry.
DeviceTool {
    id: root

    // The computer's clock, in ms since the epoch, at the last change of the
    // unit's reported time.
    property real timeUpdateTimestamp: 0
    readonly property color accentColor: Universal.accent

    // The unit's clock runs on between readings: the seconds since the last
    // one (halves up) are added, for at most 200 s.
    function refreshTimePC() {
        pcTime.date = new Date()
        let prediction = Math.floor((pcTime.date.getTime() - root.timeUpdateTimestamp) / 1000 + 0.5)
        if (prediction < 0 || prediction > 200)
            prediction = 0
        deviceTime.setMJD(Number(mjd.currentValue), Number(time.currentValue) + prediction)
    }

    enabled: !(root.session && root.session.device.blocked)

    onActiveToolChanged: {
        if (!activeTool)
            return
        timeTask.discardInput()
        leapTask.discardInput()
        epochTask.discardInput()
    }

    DateConverter {
        id: pcTime

        objectName: "pcTime"
    }
    DateConverter {
        id: deviceTime

        objectName: "deviceTime"
    }

    TelemetryParameterProxy {
        id: time

        telemetry: root.session ? root.session.telemetry : null
        valueDefault: 0
        ParameterSelector {
            name: "Time"
        }
        onCurrentValueChanged: {
            root.timeUpdateTimestamp = Date.now()
            root.refreshTimePC()
        }
    }
    TelemetryParameterProxy {
        id: mjd

        telemetry: root.session ? root.session.telemetry : null
        valueDefault: 0
        ParameterSelector {
            name: "MJD"
        }
    }
    TelemetryParameterProxy {
        id: leapMJD

        telemetry: root.session ? root.session.telemetry : null
        valueDefault: 0
        ParameterSelector {
            name: "LeapMJD"
        }
    }
    TelemetryParameterProxy {
        id: leapDuration

        telemetry: root.session ? root.session.telemetry : null
        valueDefault: 60
        ParameterSelector {
            name: "LeapDuration"
        }
    }
    TelemetryParameterProxy {
        id: leapEnabled

        telemetry: root.session ? root.session.telemetry : null
        valueDefault: false
        ParameterSelector {
            name: "LeapEnabled"
        }
    }
    TelemetryParameterProxy {
        id: displayEnabled

        telemetry: root.session ? root.session.telemetry : null
        valueDefault: false
        ParameterSelector {
            name: "DisplayEnabled"
        }
    }

    // Setting the time: the typed fields, or the computer's UTC time while
    // "Use PC Time" is checked (the fields are then empty and their
    // placeholders follow the computer's clock).
    ScriptTask {
        id: timeTask

        readonly property var fields: [hourField, minField, secField, mjdField]
        readonly property bool validInput: fields.every(field => field.acceptableInput)

        objectName: "timeTask"
        session: root.session

        function applyInput() {
            const values = fields.map(field => Number(usePCtime.checked ? field.placeholderText
                                                                        : field.text.replace(/,/g, "")))
            runScript("tools.tod.setTimeOfDay", "require('tools.tod').setTimeOfDay(...)", values[0], values[1],
                      values[2], values[3])
        }
        function discardInput() {
            clearUserTime()
            usePCtime.checked = true
        }
        function clearUserTime() {
            for (const field of fields)
                field.text = ""
        }
        // A snapshot of the computer's time in the fields still empty.
        function initUserTime() {
            for (const field of fields) {
                if (field.text === "")
                    field.text = field.placeholderText
            }
        }

        onFinished: discardInput()
    }

    // The leap-second schedule: the three editors hold the user's input
    // until Apply; unchecked, the day's minute is of ordinary length. The
    // activation rule above discards it, in its turn.
    ToolActionGroup {
        id: leapTask

        objectName: "leapTask"
        session: root.session
        editors: [leapEnabledCheckbox, leapMJDTextfield, leapDurationCombo]
        taskName: "tools.tod.setLeap"
        code: "require('tools.tod').setLeap(...)"
        // A length of no entry leaves the arguments incomplete: both
        // always go.
        taskArguments: [Number(leapMJDTextfield.text.replace(/,/g, "")),
            leapEnabledCheckbox.checked ? leapDurationCombo.currentValue : 60]
        validInput: leapMJDTextfield.validInput
    }

    ScriptTask {
        id: syncTask

        objectName: "syncTask"
        session: root.session

        function syncFront() {
            runScript("tools.tod.syncFront", "require('tools.tod').syncFront()")
        }
        function syncRear() {
            runScript("tools.tod.syncRear", "require('tools.tod').syncRear()")
        }
    }

    ScriptTask {
        id: epochTask

        objectName: "epochTask"
        session: root.session

        function execute() {
            runScript("tools.tod.slew", "require('tools.tod').slew(...)", Number(epochTextfield.text.replace(/,/g, "")))
        }
        function discardInput() {
            epochTextfield.text = ""
        }

        onFinished: discardInput()
    }

    Timer {
        objectName: "refreshTimer"
        interval: 250
        repeat: true
        triggeredOnStart: true
        running: root.activeTool
        onTriggered: root.refreshTimePC()
    }

    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            text: "Time of Day"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rule {
            color: Universal.baseHighColor
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 5
            columnSpacing: Theme.em(1)

            // The unit's clock.
            RowLabel {
                text: "Device Time:"
            }
            ClockText {
                objectName: "deviceTimeText"
                text: deviceTime.utcTimeString
                opacity: time.hasValue ? 1 : 0
            }
            TextH3 {
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: "MJD:"
            }
            ClockText {
                objectName: "deviceMjdText"
                Layout.preferredWidth: Theme.em(8)
                text: String(deviceTime.mjd)
                opacity: mjd.hasValue ? 1 : 0
            }
            Button {
                objectName: "refreshButton"
                Layout.preferredWidth: Theme.em(8)
                text: "Refresh"
                enabled: timeRefreshTask.ready && timeTask.ready
                Accessible.name: text
                onClicked: timeRefreshTask.refreshTime()

                ScriptTask {
                    id: timeRefreshTask

                    objectName: "timeRefreshTask"
                    session: root.session

                    function refreshTime() {
                        runScript("tarn.poll", "device:poll('time')")
                    }
                }
            }

            Item {
                implicitWidth: 1
            }
            ClockText {
                objectName: "deviceDateText"
                Layout.columnSpan: 3
                color: Universal.accent
                text: root.zoned(deviceTime.utcString, "UTC")
                opacity: time.hasValue && mjd.hasValue ? 1 : 0
            }
            Item {
                implicitWidth: 1
            }

            Item {
                implicitHeight: Theme.em(2)
            }
            Rule {
                Layout.columnSpan: 4
            }

            // The computer's clock.
            RowLabel {
                text: "PC Time:"
            }
            ClockText {
                objectName: "pcTimeText"
                Layout.columnSpan: 3
                Layout.preferredWidth: Math.max(Theme.em(10), implicitWidth)
                text: root.zoned(pcTimezone.currentIndex === 0 ? pcTime.utcString : pcTime.ltzString,
                                 pcTimezone.currentText)
            }
            ComboBox {
                id: pcTimezone

                objectName: "pcTimezone"
                Layout.preferredWidth: Theme.em(8)
                model: ["UTC", "Local Time"]
                Accessible.name: "PC time zone"
            }

            // Setting the time.
            RowLabel {
                text: "Set Time:"
            }
            RowLayout {
                Layout.alignment: Qt.AlignBaseline
                baselineOffset: hourField.y + hourField.baselineOffset

                TimeField {
                    id: hourField

                    objectName: "hourField"
                    highest: 23
                    placeholderText: root.twoDigits(pcTime.date.getUTCHours())
                    accessibleName: "Hour"
                }
                TextNormal {
                    Layout.alignment: Qt.AlignBaseline
                    text: ":"
                }
                TimeField {
                    id: minField

                    objectName: "minField"
                    highest: 59
                    placeholderText: root.twoDigits(pcTime.date.getUTCMinutes())
                    accessibleName: "Minute"
                }
                TextNormal {
                    Layout.alignment: Qt.AlignBaseline
                    text: ":"
                }
                TimeField {
                    id: secField

                    objectName: "secField"
                    highest: 59
                    placeholderText: root.twoDigits(pcTime.date.getUTCSeconds())
                    accessibleName: "Second"
                }
            }
            TextH3 {
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: "MJD:"
            }
            TimeField {
                id: mjdField

                objectName: "mjdField"
                highest: 999999
                Layout.preferredWidth: Theme.em(8)
                Layout.maximumWidth: Number.POSITIVE_INFINITY
                placeholderText: String(pcTime.mjd)
                tooltip: "Set the Tarn date as Modified Julian Day"
            }
            CheckBox {
                id: usePCtime

                objectName: "usePCtime"
                // Never narrower than its text.
                Layout.preferredWidth: Math.max(Theme.em(8), implicitWidth)
                text: "Use PC Time"
                checked: true
                Accessible.name: text
                onCheckedChanged: {
                    if (checked)
                        timeTask.clearUserTime()
                    else
                        timeTask.initUserTime()
                }
            }

            Item {
                implicitHeight: Theme.em(2)
            }
            Rule {
                Layout.columnSpan: 4
            }

            Item {
                implicitWidth: 1
            }
            ParameterCheckBox {
                id: frontPanelCheckbox

                objectName: "frontPanelCheckbox"
                Layout.columnSpan: 3
                session: root.session
                parameterValue: Number(displayEnabled.currentValue)
                applyScript: "device:setParam('DisplayEnabled',...)"
                enabled: displayEnabled.hasValue && ready
                text: "Front panel clock enabled"
                ToolTip.text: "Enable/disable front panel clock display (immediate effect)"
                Accessible.name: text
                onToggled: applyInput()
            }
            Button {
                id: applyTimeButton

                objectName: "applyTimeButton"
                Layout.preferredWidth: Theme.em(8)
                text: "Apply"
                enabled: timeTask.ready && time.hasValue && mjd.hasValue && (usePCtime.checked || timeTask.validInput)
                Accessible.name: text
                // The leap second row has an Apply of its own.
                Accessible.description: "Apply the time of day"
                onClicked: timeTask.applyInput()
            }
        }

        // The leap second.
        Item {
            implicitHeight: Theme.em(2)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            TextH1 {
                text: "Leap Second"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextH3 {
                id: leapStatus

                // The wording of a day difference: a day past counts as
                // today.
                function formatDayDiff(days) {
                    if (days <= 0)
                        return "TODAY"
                    if (days === 1)
                        return "tomorrow"
                    return "in " + days + " days"
                }

                objectName: "leapStatus"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                horizontalAlignment: Text.AlignRight
                text: "A leap second is " + (leapEnabled.currentValue === true
                                             ? "scheduled " + formatDayDiff((Number(leapMJD.currentValue)
                                                                             - Number(mjd.currentValue)) | 0)
                                             : "not scheduled")
                opacity: leapTask.ready && leapEnabled.hasValue && leapMJD.hasValue && mjd.hasValue ? 1 : 0
                Accessible.role: Accessible.StaticText
                Accessible.name: opacity > 0 ? text : ""
            }
        }
        Rule {
            color: Universal.baseHighColor
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: Theme.em(1)

            RowLayout {
                Layout.columnSpan: 3
                spacing: Theme.em(1)

                TextH3 {
                    Layout.alignment: Qt.AlignBaseline
                    text: "Schedule a leap second:"
                }
                ParameterCheckBox {
                    id: leapEnabledCheckbox

                    objectName: "leapEnabledCheckbox"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBaseline
                    session: root.session
                    parameterValue: Number(leapEnabled.currentValue)
                    enabled: leapEnabled.hasValue
                    text: "scheduled"
                    ToolTip.text: "Enable/disable a scheduled leap second"
                    Accessible.name: "Leap second scheduled"
                }
            }

            TextNormal {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: "The leap second on MJD"
            }
            ParameterTextField {
                id: leapMJDTextfield

                objectName: "leapMJDTextfield"
                Layout.preferredWidth: Theme.em(8)
                session: root.session
                parameterValue: Number(leapMJD.currentValue)
                // A schedule being cancelled needs no future day.
                minValid: leapEnabledCheckbox.checked ? Number(mjd.currentValue) : 0
                maxValid: 99999
                placeholderText: "0 to 99999"
                enabled: leapMJD.hasValue && leapEnabledCheckbox.checked && leapTask.ready
                tooltip: "Date of the next leap second (Modified Julian Day)"
            }
            TextNormal {
                Layout.preferredWidth: Theme.em(8)
                text: "at 23h:59m"
            }

            TextNormal {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: "will be"
            }
            ParameterComboBox {
                id: leapDurationCombo

                objectName: "leapDurationCombo"
                Layout.preferredWidth: Theme.em(8)
                session: root.session
                model: [59, 60, 61]
                parameterValue: Number(leapDuration.currentValue)
                enabled: leapDuration.hasValue && leapEnabledCheckbox.checked && leapTask.ready
                ToolTip.text: "Duration of the minute preceding the next leap second"
                Accessible.name: "Leap second minute length"
            }
            TextNormal {
                Layout.preferredWidth: Theme.em(8)
                text: "seconds"
            }

            Rule {
                Layout.columnSpan: 3
            }

            RowLayout {
                Layout.columnSpan: 3
                spacing: Theme.em(1)

                TipButton {
                    objectName: "leapDiscardButton"
                    text: "Discard"
                    tip: "Discard changes to leap second schedule"
                    enabled: leapTask.canDiscard
                    onClicked: leapTask.discardInput()
                }
                Item {
                    Layout.fillWidth: true
                }
                TipButton {
                    objectName: "leapApplyButton"
                    text: "Apply"
                    tip: "Apply changes to leap second schedule"
                    enabled: leapTask.canApply
                    onClicked: leapTask.applyInput()
                }
            }
        }

        // The 1 PPS synchronisation inputs.
        Item {
            implicitHeight: Theme.em(2)
        }
        TextH1 {
            text: "Synchronization"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rule {
            color: Universal.baseHighColor
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.em(1)

            TextH3 {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: "Arm 1 PPS synchronization ports:"
            }
            TipButton {
                objectName: "armFrontButton"
                text: "Arm Front"
                tip: "Temporarily arm the front 1 PPS synchronization port"
                enabled: syncTask.ready
                onClicked: syncTask.syncFront()
            }
            TipButton {
                objectName: "armRearButton"
                text: "Arm Rear"
                tip: "Temporarily arm the rear 1 PPS synchronization port"
                enabled: syncTask.ready
                onClicked: syncTask.syncRear()
            }
        }
        TextNormal {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: "Port will be armed for up to 1.5 seconds"
        }

        // The epoch.
        Item {
            implicitHeight: Theme.em(2)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.em(1)

            TextH3 {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: "Adjust epoch by"
            }
            TextFieldNormal {
                id: epochTextfield

                readonly property bool inputWarning: text !== "" && !acceptableInput

                objectName: "epochTextfield"
                Layout.minimumWidth: Theme.em(8)
                Layout.alignment: Qt.AlignBaseline
                inputMethodHints: Qt.ImhDigitsOnly
                // The C locale, as the conversion reads the text.
                validator: IntValidator {
                    bottom: -500000000
                    top: 500000000
                    locale: "C"
                }
                enabled: epochTask.ready
                tooltip: "Enter epoch adjustment in nanoseconds (±0.5 seconds)"

                // After the click that gave the focus has placed the cursor.
                onActiveFocusChanged: {
                    if (activeFocus)
                        Qt.callLater(epochTextfield.selectAll)
                }
                onAccepted: epochExecuteButton.clicked()

                Button {
                    id: epochWarning

                    objectName: "epochWarning"
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.right: parent.right
                    visible: false
                    flat: true
                    background: null
                    topPadding: 0
                    bottomPadding: 0
                    focusPolicy: Qt.NoFocus
                    display: AbstractButton.IconOnly
                    icon.name: "warning2"
                    icon.color: "red"
                    Accessible.name: "Invalid value"
                }

                states: State {
                    name: "warning"
                    when: epochTextfield.inputWarning
                    PropertyChanges {
                        target: epochTextfield
                        color: "red"
                    }
                    PropertyChanges {
                        target: epochWarning
                        visible: true
                    }
                }
            }
            TextNormal {
                Layout.alignment: Qt.AlignBaseline
                text: "ns"
            }
            TipButton {
                id: epochExecuteButton

                objectName: "epochExecuteButton"
                text: "Execute"
                tip: "Apply an adjustment to the clock's epoch"
                enabled: epochTextfield.acceptableInput && epochTask.ready
                onClicked: epochTask.execute()
            }
        }
        TextNormal {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: "Precision is limited to 50 ns"
        }
    }

    // A clock text followed by its zone's name. The locale's long format
    // may end in the zone already ("... 12:00:00 UTC"): not twice.
    function zoned(text, zone) {
        return text.endsWith(" " + zone) ? text : text + " " + zone
    }

    function twoDigits(value) {
        return String(value).padStart(2, "0")
    }

    // A button with a tooltip after a second's hover.
    component TipButton: Button {
        required property string tip

        Layout.preferredWidth: Theme.em(8)
        Accessible.name: text
        Accessible.description: tip
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        ToolTip.text: tip
    }

    // A rule across its cells.
    component Rule: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Universal.baseMediumLowColor
    }

    // A row's label, right-aligned in the first column.
    component RowLabel: TextH3 {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
        horizontalAlignment: Text.AlignRight
    }

    // A clock read-out the user can select and copy.
    component ClockText: SelectableText {
        Layout.alignment: Qt.AlignBaseline
        font.family: Theme.H3Font.family
        font.pointSize: Theme.H3Font.pointSize
    }

    // A number of the time to set: typing takes it off the computer's clock,
    // Escape puts it back. The C locale: "," groups digits and a point is
    // refused, whatever the user's locale, as the conversion reads them.
    component TimeField: TextFieldNormal {
        id: timeField

        property int highest

        // Wide enough for two digits inside the style's padding.
        Layout.preferredWidth: Theme.em(3)
        Layout.maximumWidth: Theme.em(4)
        Layout.alignment: Qt.AlignBaseline
        inputMethodHints: Qt.ImhDigitsOnly
        validator: IntValidator {
            bottom: 0
            top: timeField.highest
            locale: "C"
        }
        color: text !== "" && !acceptableInput ? "red" : root.accentColor
        font.bold: text !== ""

        onTextEdited: usePCtime.checked = false
        Keys.onEscapePressed: function (event) {
            timeTask.discardInput()
            applyTimeButton.forceActiveFocus()
            event.accepted = true
        }
    }
}
