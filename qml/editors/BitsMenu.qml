import QtQuick
import Qt.labs.platform as Platform

// A native menu of the bits set in a bit-field value: a heading entry, a
// separator, then one entry per row of `bits` (the roles bit and
// description), "[" + bit + "] " + description. The entries are made only
// once the menu is first about to show; from then on they follow the model,
// whether the menu shows or not.
Platform.Menu {
    id: menu

    property string heading
    // A model of the set bits, such as a BitfieldModel.
    property var bits: null
    readonly property alias rows: rows

    onAboutToShow: rows.model = menu.bits

    Platform.MenuItem {
        text: menu.heading
    }

    Platform.MenuSeparator {}

    // No model until the first showing: an unset one would make one entry.
    Instantiator {
        id: rows

        model: null
        delegate: Platform.MenuItem {
            required property int bit
            required property string description

            text: "[" + bit + "] " + description
        }
        onObjectAdded: (index, object) => menu.insertItem(2 + index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
