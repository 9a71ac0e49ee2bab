import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// A read-only text the mouse can select. A text edit drops its selection
// when its text is replaced (both ends read -1 first, then the new text
// comes); a selection held before such an update comes back as a selection
// of the whole new text, so that a refreshing read-out stays selected.
TextEdit {
    id: root

    // True while a non-empty selection must be turned into a selection of
    // the whole text at the next update.
    property bool reselectOnTextChange: false

    readOnly: true
    selectByMouse: true
    mouseSelectionMode: TextEdit.SelectCharacters
    wrapMode: Text.NoWrap
    font.family: Theme.font.family
    font.pointSize: Theme.font.pointSize
    color: Universal.baseHighColor
    selectionColor: Universal.accent

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // A change to -1 is the replacement under way: the flag keeps telling
    // whether a selection existed before it.
    onSelectionStartChanged: {
        if (selectionStart !== -1)
            reselectOnTextChange = selectionStart !== selectionEnd
    }
    onSelectionEndChanged: {
        if (selectionEnd !== -1)
            reselectOnTextChange = selectionStart !== selectionEnd
    }
    onActiveFocusChanged: reselectOnTextChange = false
    onTextChanged: {
        if (activeFocus && reselectOnTextChange)
            selectAll()
    }
    Keys.onEscapePressed: function (event) {
        deselect()
        event.accepted = true
    }
}
