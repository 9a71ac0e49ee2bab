import QtQuick
import QtQuick.Controls
import Oscillarium

// A device session's page. So far only what its tab's frame relies on: the
// console it offers and the base tool calls.
BasicTab {
    id: page

    consoleEnabled: true

    Label {
        anchors.centerIn: parent
        font: Theme.H2Font
        text: page.session ? page.session.title : ""
    }
}
