// The texts the terminal's log sends for typed keys: the Windows texts of
// Return, keypad Enter and Ctrl with a letter whatever the event carried,
// the End of Line boxes for Return, and everything else as typed.

#include "app/terminal/TerminalKeys.h"

#include <QKeySequence>

#include <gtest/gtest.h>

namespace {

TEST(TerminalKeys, KeysGiveTheirWindowsTexts)
{
    // The modifiers are kept as plain ints, the form keyText takes them in.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    const int keypad = Qt::KeypadModifier;
    // The text field holds what the key event carried; cr and lf are the End of Line boxes; sent
    // is what keyText must return.
    const struct {
        const char* what;
        int key;
        int modifiers;
        const char* text; // the event's
        bool cr;
        bool lf;
        QString sent;
    } cases[] = {
        {"Return, both boxes", Qt::Key_Return, none, "\r", true, true, QStringLiteral("\r\n")},
        {"Ctrl+Return, both boxes", Qt::Key_Return, ctrl, "\r", true, true, QStringLiteral("\r\n")},
        {"Shift+Return, both boxes", Qt::Key_Return, shift, "\r", true, true, QStringLiteral("\r\n")},
        {"Return, CR only", Qt::Key_Return, none, "\r", true, false, QStringLiteral("\r")},
        {"Return, LF only", Qt::Key_Return, none, "\r", false, true, QStringLiteral("\n")},
        {"Return, no box", Qt::Key_Return, none, "\r", false, false, QStringLiteral("\r")},
        // Offscreen gives CR for Ctrl+Return; Windows gives LF.
        {"Ctrl+Return, no box", Qt::Key_Return, ctrl, "\r", false, false, QStringLiteral("\n")},
        {"keypad Enter, both boxes", Qt::Key_Enter, keypad, "\r", true, true, QStringLiteral("\r")},
        {"keypad Ctrl+Enter, both boxes", Qt::Key_Enter, ctrl | keypad, "\r", true, true, QStringLiteral("\n")},
        {"keypad Ctrl+Enter, no box", Qt::Key_Enter, ctrl | keypad, "", false, false, QStringLiteral("\n")},
        // Offscreen gives "b" for Ctrl+B.
        {"Ctrl+B", Qt::Key_B, ctrl, "b", true, true, QStringLiteral("\x02")},
        {"Ctrl+A", Qt::Key_A, ctrl, "\x01", true, true, QStringLiteral("\x01")},
        {"Ctrl+Shift+Z", Qt::Key_Z, ctrl | shift, "Z", true, true, QStringLiteral("\x1a")},
        {"Ctrl+M", Qt::Key_M, ctrl, "", false, false, QStringLiteral("\r")},
        // Ctrl+Alt is AltGr on some keyboards: the character it makes goes out.
        {"Ctrl+Alt+Q", Qt::Key_Q, ctrl | alt, "@", true, true, QStringLiteral("@")},
        {"Ctrl+5", Qt::Key_5, ctrl, "5", true, true, QStringLiteral("5")},
        {"Tab", Qt::Key_Tab, none, "\t", true, true, QString()},
        {"Left", Qt::Key_Left, none, "", true, true, QString()},
        {"Shift alone", Qt::Key_Shift, shift, "", true, true, QString()},
        {"a", Qt::Key_A, none, "a", true, true, QStringLiteral("a")},
        {"Shift+a", Qt::Key_A, shift, "A", true, true, QStringLiteral("A")},
        {"degree sign", Qt::Key_degree, none, "\xc2\xb0", true, true, QStringLiteral("\u00b0")},
        {"backslash", Qt::Key_Backslash, none, "\\", true, true, QStringLiteral("\\")},
        {"Backspace", Qt::Key_Backspace, none, "\b", true, true, QStringLiteral("\b")},
        {"Escape", Qt::Key_Escape, none, "\x1b", true, true, QStringLiteral("\x1b")},
    };
    // Ctrl with a letter gives its control code whatever the event's text: B is the second letter,
    // so 0x02, and Z gives 0x1a; keypad Enter gives CR with both boxes set; an empty result, as
    // for Tab, Left or Shift alone, means nothing is sent.
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalKeys::keyText(c.key, c.modifiers, QString::fromUtf8(c.text), c.cr, c.lf), c.sent) << c.what;
    }
}

TEST(TerminalKeys, TheFirstSequenceOfAStandardKey)
{
    for (const auto key :
         {QKeySequence::MoveToEndOfLine, QKeySequence::Cancel, QKeySequence::MoveToNextLine, QKeySequence::SelectAll}) {
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
        ASSERT_FALSE(bindings.isEmpty()) << key;
        // The expected text is the first binding in portable form, and reading it back through
        // QKeySequence must give that same binding.
        EXPECT_EQ(TerminalKeys::firstSequence(key), bindings.first().toString(QKeySequence::PortableText)) << key;
        EXPECT_EQ(QKeySequence(TerminalKeys::firstSequence(key)), bindings.first()) << key;
    }
    // A standard key with no bindings gives an empty text.
    EXPECT_EQ(TerminalKeys::firstSequence(QKeySequence::UnknownKey), QString());
}

} // namespace
