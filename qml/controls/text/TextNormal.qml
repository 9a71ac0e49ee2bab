import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// Ordinary text, always shown literally. The font is bound by its parts, so
// that a page's binding for one part (font.underline) keeps the others.
Text {
    font.family: Theme.font.family
    font.pointSize: Theme.font.pointSize
    color: Universal.baseHighColor
    textFormat: Text.PlainText

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
