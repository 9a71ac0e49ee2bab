import QtQuick
import Oscillarium

// A test page that offers the console only after it has loaded: the frame
// must keep what it read at loading. `changed` turns true once it has.
BasicTab {
    id: page

    property bool changed: false

    consoleEnabled: false

    Component.onCompleted: Qt.callLater(() => {
                                            page.consoleEnabled = true
                                            page.changed = true
                                        })
}
