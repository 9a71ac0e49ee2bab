import QtQuick
import Oscillarium

// A status item for the tests that asks for a device tool when clicked.
StatusBarButton {
    id: item

    required property Session session

    signal requestedTool(string toolName)

    text: "Event log"
    onClicked: item.requestedTool("tools.eventlog")
}
