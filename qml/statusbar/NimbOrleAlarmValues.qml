import QtQuick
import Oscillarium

// The alarm bit field of a Nimb unit (parameter Alarm) or of an Orle, Wold
// or Welk unit (Alarms), as the alarm items read it: the whole value, the
// part of it that holds faults (a Nimb's bit 3 and every bit from 16 on are
// warnings), and one row per set bit with the device database's description.
QtObject {
    id: values

    property Telemetry telemetry: null

    readonly property TelemetryParameterProxy allAlarms: TelemetryParameterProxy {
        telemetry: values.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Alarm"
        }
        ParameterSelector {
            name: "Alarms"
        }
    }

    readonly property TelemetryParameterProxy faultAlarms: TelemetryParameterProxy {
        telemetry: values.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "Alarm"
            valueBitmask: 0xFFF7
        }
        ParameterSelector {
            name: "Alarms"
            valueBitmask: 0xFFFF
        }
    }

    // Counts every set bit, warnings and faults alike.
    readonly property BitfieldModel bits: BitfieldModel {
        parameter: values.allAlarms.parameter
        value: values.allAlarms.currentValue
    }

    readonly property bool active: values.allAlarms.currentValue > 0
    readonly property bool fault: values.faultAlarms.currentValue > 0
}
