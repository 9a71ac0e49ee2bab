import QtQuick
import Oscillarium

// A status item for the tests that starts hidden; `shown` shows it.
StatusBarText {
    required property Session session
    property bool shown: false

    visible: shown
    text: "Hidden at first"
}
