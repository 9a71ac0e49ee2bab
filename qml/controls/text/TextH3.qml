import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// Field labels and small headings. The font is bound by its parts, so that a page's binding for
// one part (font.underline) keeps the others.
Text {
    font.family: Theme.H3Font.family
    font.pointSize: Theme.H3Font.pointSize
    color: Universal.baseHighColor

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
