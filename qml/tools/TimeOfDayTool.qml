import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The computer's clock beside the device's, with a way to set the device
// clock to the computer's time or to typed seconds, and to step it by an
// hour or a second. Between telemetry updates the device time is predicted
// from the computer's clock, so that it runs smoothly.
DeviceTool {
    id: root

    // The computer's current time.
    property date pcLTZ: new Date()
    // The device's (predicted) time.
    property date deviceLTZ: new Date()
    // Computer time, in ms since the epoch, of the last change of the device
    // clock value.
    property real todUpdateTimestamp: 0

    // The computer seconds: rounded to the nearest second, halves up.
    readonly property string pcSeconds: String(Math.floor(root.pcLTZ.getTime() / 1000 + 0.5))
    // The device seconds: rounded down.
    readonly property string deviceSeconds: String(Math.floor(root.deviceLTZ.getTime() / 1000))

    // The UTC texts are the instant itself as UTC, so they stay right across
    // daylight-saving changes of the local zone.
    function timeText(date, zoneIndex) {
        return zoneIndex < 1 ? dates.utcText(date) : date.toLocaleString(Qt.locale(), Locale.LongFormat)
    }

    function refreshTimePC() {
        root.pcLTZ = new Date()
        let elapsed = Math.floor((root.pcLTZ.getTime() - root.todUpdateTimestamp) / 1000 + 0.5)
        if (elapsed < 0 || elapsed > 100)
            elapsed = 0
        root.setTimeDevice((root.deviceClock() + elapsed) * 1000)
    }

    function setTimeDevice(msUTC) {
        root.deviceLTZ = new Date(msUTC)
    }

    // The clock value in seconds; 0 without a clock parameter.
    function deviceClock() {
        const value = Number(tod.currentValue)
        return isFinite(value) ? value : 0
    }

    function apply() {
        const text = usePCtime.checked ? secondsField.placeholderText : secondsField.text.replace(/,/g, "")
        todTask.setTime(Number(text))
    }

    enabled: !(root.session && root.session.device && root.session.device.blocked)

    onActiveToolChanged: todTask.discardInput()

    DateConverter {
        id: dates
    }

    TelemetryParameterProxy {
        id: tod

        telemetry: root.session ? root.session.telemetry : null
        valueDefault: 0

        ParameterSelector {
            name: "TOD"
        }
        ParameterSelector {
            name: "TimeOfDay"
        }

        onCurrentValueChanged: {
            root.todUpdateTimestamp = Date.now()
            root.setTimeDevice(root.deviceClock() * 1000)
            root.refreshTimePC()
        }
    }

    ScriptTask {
        id: todTask

        objectName: "todTask"
        session: root.session

        // The clock parameter's name as the telemetry spells it; "" lets the
        // pack decide.
        function parameterName() {
            return tod.parameter ? tod.parameter.name : ""
        }
        function addTime(seconds) {
            runScript("tools.tod.addTimeOfDay", "require('tools.tod').addTimeOfDay(...)", seconds, parameterName())
        }
        function setTime(seconds) {
            runScript("tools.tod.setTimeOfDay", "require('tools.tod').setTimeOfDay(...)", seconds, parameterName())
        }
        // Typed seconds never survive a change of tool.
        function discardInput() {
            secondsField.text = ""
            usePCtime.checked = true
        }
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
            text: qsTr("Time of Day")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: Theme.em(1)

            // The computer's time.
            TextH3 {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: qsTr("PC Time:")
            }
            SelectableText {
                objectName: "pcTimeText"
                Layout.alignment: Qt.AlignBaseline
                text: root.timeText(root.pcLTZ, pcTimezone.currentIndex)
            }
            ComboBox {
                id: pcTimezone

                objectName: "pcTimezone"
                Layout.preferredWidth: Theme.em(8)
                model: [qsTr("UTC"), qsTr("Local Time")]
                Accessible.name: qsTr("PC time zone")
            }

            TextH3 {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: qsTr("Seconds:")
            }
            TextFieldNormal {
                id: secondsField

                objectName: "secondsField"
                Layout.fillWidth: true
                placeholderText: root.pcSeconds
                accessibleName: qsTr("Seconds to set")
                inputMethodHints: Qt.ImhDigitsOnly
                // The C locale: the field accepts what Apply reads, "," as a
                // group separator and no decimal point.
                validator: DoubleValidator {
                    bottom: 0
                    top: 4294967295
                    decimals: 0
                    notation: DoubleValidator.StandardNotation
                    locale: "C"
                }
                color: text !== "" && !acceptableInput ? "red" : Universal.accent
                font.bold: text !== ""

                onTextEdited: usePCtime.checked = false
                onAccepted: {
                    if (applyButton.enabled)
                        root.apply()
                }
                Keys.onEscapePressed: function (event) {
                    secondsField.text = ""
                    usePCtime.checked = true
                    applyButton.forceActiveFocus()
                    event.accepted = true
                }
            }
            CheckBox {
                id: usePCtime

                objectName: "usePCtime"
                // Never narrower than its text.
                Layout.preferredWidth: Math.max(Theme.em(8), implicitWidth)
                text: qsTr("Use PC Time")
                checked: true
                Accessible.name: text

                // The fixed time starts from the computer's.
                onCheckedChanged: {
                    if (checked)
                        secondsField.text = ""
                    else if (secondsField.text === "")
                        secondsField.text = secondsField.placeholderText
                }
            }

            Button {
                id: applyButton

                objectName: "applyButton"
                Layout.columnSpan: 3
                Layout.preferredWidth: Theme.em(8)
                Layout.alignment: Qt.AlignRight
                text: qsTr("Apply")
                enabled: todTask.ready && (usePCtime.checked || secondsField.acceptableInput)
                Accessible.name: text
                onClicked: root.apply()
            }

            Item {
                implicitWidth: 1
                implicitHeight: Theme.em(2)
            }
            Rectangle {
                Layout.columnSpan: 2
                Layout.fillWidth: true
                implicitHeight: 1
                color: Universal.baseMediumColor
            }

            // The device's time.
            TextH3 {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: qsTr("Device Time:")
            }
            SelectableText {
                objectName: "deviceTimeText"
                Layout.alignment: Qt.AlignBaseline
                text: root.timeText(root.deviceLTZ, deviceTimezone.currentIndex)
            }
            ComboBox {
                id: deviceTimezone

                objectName: "deviceTimezone"
                Layout.preferredWidth: Theme.em(8)
                Layout.alignment: Qt.AlignBaseline
                model: [qsTr("UTC"), qsTr("Local Time")]
                Accessible.name: qsTr("Device time zone")
            }

            TextH3 {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                horizontalAlignment: Text.AlignRight
                text: qsTr("Seconds:")
            }
            TextFieldNormal {
                id: deviceTime

                // A user who selected the seconds keeps the whole number
                // selected while it updates, for copying.
                property bool reselectOnTextChange: false

                objectName: "deviceTime"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                readOnly: true
                text: root.deviceSeconds
                mouseSelectionMode: TextInput.SelectWords
                accessibleName: qsTr("Device seconds")

                onActiveFocusChanged: reselectOnTextChange = false
                onSelectionStartChanged: {
                    if (selectionStart !== -1)
                        reselectOnTextChange = selectionStart !== selectionEnd
                }
                onSelectionEndChanged: {
                    if (selectionEnd !== -1)
                        reselectOnTextChange = selectionStart !== selectionEnd
                }
                onTextChanged: {
                    if (activeFocus && reselectOnTextChange)
                        selectAll()
                }
                Keys.onEscapePressed: function (event) {
                    deselect()
                    event.accepted = true
                }
            }
            Item {
                implicitWidth: 1
            }

            // Steps of an hour and of a second.
            Item {
                implicitWidth: 1
            }
            RowLayout {
                Layout.fillWidth: true

                StepButton {
                    objectName: "hourDown"
                    text: "-"
                    tip: qsTr("Decrement one hour")
                    seconds: -3600
                }
                TextNormal {
                    text: qsTr("Hours")
                }
                StepButton {
                    objectName: "hourUp"
                    text: "+"
                    tip: qsTr("Increment one hour")
                    seconds: 3600
                }
                Item {
                    Layout.fillWidth: true
                }
                StepButton {
                    objectName: "secondDown"
                    text: "-"
                    tip: qsTr("Decrement one second")
                    seconds: -1
                }
                TextNormal {
                    text: qsTr("Seconds")
                }
                StepButton {
                    objectName: "secondUp"
                    text: "+"
                    tip: qsTr("Increment one second")
                    seconds: 1
                }
            }
            Item {
                implicitWidth: 1
            }
        }
    }

    // A button that steps the device clock by its seconds.
    component StepButton: Button {
        required property string tip
        required property real seconds

        Layout.fillHeight: true
        enabled: todTask.ready
        Accessible.name: tip
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        ToolTip.text: tip
        onClicked: todTask.addTime(seconds)
    }
}
