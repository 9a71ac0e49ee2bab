import QtQuick
import QtQuick.Controls
import Oscillarium

// Steps a session's telemetry poll interval through ten fixed intervals,
// shown as rates, within the device's limits as far as the list allows.
// Only the user's steps write the interval: the entry shown for a stored
// interval that is not in the list is the next longer one.
SpinBox {
    id: control

    required property Session session
    readonly property var items: [100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000]

    // The smallest entry not shorter than the stored interval; nothing
    // while hidden or for a stored value that is no whole number.
    function chooseEntry() {
        const stored = pollInterval.value
        if (!visible || typeof stored !== "number" || !Number.isInteger(stored))
            return
        for (let i = 0; i < items.length; ++i) {
            if (items[i] >= stored) {
                value = i
                return
            }
        }
        value = items.length - 1
    }

    from: 0
    to: 9
    value: 3
    stepSize: 1
    editable: false
    textFromValue: function (index) {
        const interval = control.items[index]
        if (interval === undefined)
            return ""
        return interval <= 1000 ? Math.round(1000 / interval) + " Hertz" : (interval / 1000) + " seconds"
    }

    ToolTip.text: "Telemetry update rate"
    ToolTip.visible: hovered
    ToolTip.delay: 1000
    ToolTip.timeout: 5000
    // The value is the entry's number: the name carries the rate it shows.
    Accessible.name: ToolTip.text + ": " + displayText

    onVisibleChanged: chooseEntry()
    onValueModified: pollInterval.value = items[value]

    SessionVar {
        id: pollInterval

        session: control.session
        name: "connection.pollInterval"
        defaultValue: 1000

        onValueChanged: {
            if (pollInterval.value !== control.items[control.value])
                control.chooseEntry()
        }
    }

    SessionVar {
        id: pollIntervalMax

        session: control.session
        name: "connection.pollIntervalMax"
        defaultValue: 100000

        onValueChanged: {
            for (let i = control.items.length - 1; i >= 0; --i) {
                if (control.items[i] <= pollIntervalMax.value) {
                    control.to = i
                    return
                }
            }
        }
    }

    // The last entry is never the fastest one offered.
    SessionVar {
        id: pollIntervalMin

        session: control.session
        name: "connection.pollIntervalMin"
        defaultValue: 100

        onValueChanged: {
            for (let i = 0; i < control.items.length - 1; ++i) {
                if (control.items[i] >= pollIntervalMin.value) {
                    control.from = i
                    return
                }
            }
        }
    }
}
