import QtQuick

// The total and remaining time of a long operation estimated from its
// progress, in ticks of `interval` ms, with a rule for when the estimate
// has become trustworthy: once valid it stays so until `running` changes.
Item {
    id: root

    required property bool running
    required property real progress
    property alias interval: ticker.interval
    property int minValidElapsed: 5
    property real minValidProgress: 0.03
    property int minValidTotal: 30

    readonly property bool valid: ticker.validFlag
    readonly property int elapsed: ticker.elapsedCount
    readonly property int total: ticker.estimatedTotal
    readonly property int remaining: ticker.remaining
    // The remainders keep the sign of the dividend, as in ECMAScript.
    readonly property int hours: Math.floor(remaining / 3600)
    readonly property int minutes: Math.floor(remaining / 60) % 60
    readonly property int seconds: Math.floor(remaining % 60)
    readonly property string text: {
        const pad = n => String(n).padStart(2, "0")
        if (hours > 0)
            return hours + "h " + pad(minutes) + "m " + pad(seconds) + "s"
        if (minutes > 0)
            return minutes + "m " + pad(seconds) + "s"
        return pad(seconds) + "s"
    }

    // Before the first tick of a start (the ticker's first tick is queued),
    // so that tick counts 0; the last estimate is kept.
    onRunningChanged: {
        ticker.elapsedCount = -1
        ticker.validFlag = false
        ticker.progressValue = 0
    }

    Timer {
        id: ticker

        property real progressValue: 0
        property int elapsedCount: 0
        property int estimatedTotal: 0
        property bool validFlag: false
        readonly property int remaining: estimatedTotal - elapsedCount

        objectName: "ticker"
        running: root.running
        repeat: true
        interval: 1000
        triggeredOnStart: true

        onTriggered: {
            elapsedCount = elapsedCount + 1
            // A progress that is not a number stays so.
            progressValue = Math.min(Math.max(0.0, root.progress), 1.0)
            // ECMAScript's conversion to a 32-bit integer (toward zero, not a
            // number gives 0, wraps modulo 2^32): assigned as it is, Qt 6.4
            // stores a quotient that is not a number as the smallest int.
            estimatedTotal = (elapsedCount / Math.max(0.01, progressValue)) | 0
            validFlag = validFlag
                    || (root.running && elapsedCount >= root.minValidElapsed
                        && progressValue >= root.minValidProgress && estimatedTotal >= root.minValidTotal)
        }
    }
}
