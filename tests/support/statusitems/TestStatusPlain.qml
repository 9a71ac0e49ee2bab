import QtQuick
import Oscillarium

// A status item for the tests that only shows a text; it declares no
// requestedTool. `shown` hides and shows it, `label` changes its width.
StatusBarText {
    required property Session session
    property bool shown: true
    property string label: "Plain"

    visible: shown
    text: label
}
