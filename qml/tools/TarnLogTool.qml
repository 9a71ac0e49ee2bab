import QtQuick
import Oscillarium

// The event log of a Tarn unit. The whole page rests while the device is
// blocked.
EventLogPage {
    id: root

    disabledWhileBlocked: true
    connectionNeeded: false
    hasClock: false
    clearTooltip: qsTr("Clear all Tarn log entries")
}
