import QtQuick
import Oscillarium

// The row's telemetry poll rate, greyed out while a device operation
// blocks the port.
SessionPollTelemetryControl {
    id: root

    implicitWidth: Theme.em(8.5)
    enabled: root.session !== null && !root.session.device.blocked
}
