import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// Titles drawn in capitals; the text keeps its own case. The font is bound
// by its parts, so that a page's binding for one part (font.underline)
// keeps the others.
Text {
    font.family: Theme.H3CapsFont.family
    font.pointSize: Theme.H3CapsFont.pointSize
    font.capitalization: Theme.H3CapsFont.capitalization
    color: Universal.baseHighColor

    Accessible.role: Accessible.Heading
    Accessible.name: text
}
