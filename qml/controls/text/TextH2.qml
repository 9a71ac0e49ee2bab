import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// Section headings. The font is bound by its parts, so that a page's binding for
// one part (font.underline) keeps the others.
Text {
    font.family: Theme.H2Font.family
    font.pointSize: Theme.H2Font.pointSize
    font.weight: Theme.H2Font.weight
    color: Universal.baseHighColor

    Accessible.role: Accessible.Heading
    Accessible.name: text
}
