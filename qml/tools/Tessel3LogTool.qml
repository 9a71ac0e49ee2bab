import QtQuick
import Oscillarium

// The event log of a Tessel3 unit, with its event-log clock. Refresh and
// Clear Log need the unit connected; saving and exporting what the session
// holds do not.
EventLogPage {
    id: root

    disabledWhileBlocked: false
    connectionNeeded: true
    hasClock: true
    clearTooltip: qsTr("Clear all log entries")
}
