import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// Page titles. The font is bound by its parts, so that a page's binding for
// one part (font.underline) keeps the others.
Text {
    font.family: Theme.H1Font.family
    font.pointSize: Theme.H1Font.pointSize
    font.weight: Theme.H1Font.weight
    color: Universal.baseHighColor

    Accessible.role: Accessible.Heading
    Accessible.name: text
}
