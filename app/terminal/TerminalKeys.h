#pragma once

// What a key typed into the terminal's log sends to the device. The texts
// are those of the keyboard's Windows behaviour on every system: Return and
// keypad Enter give CR, or LF with Ctrl held, and Ctrl with a letter gives
// its control byte, where other systems' key events carry other texts (or
// the letter itself). Reached from QML through the singleton TerminalKeys.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class TerminalKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QML_UNCREATABLE("TerminalKeys only offers functions to QML.")

public:
    // The text for the key (a Qt::Key), its modifiers (Qt::KeyboardModifiers)
    // and the event's own text, with the End of Line boxes as they are:
    //  - Return: CR if cr, then LF if lf; with neither, as keypad Enter;
    //  - keypad Enter: CR, or LF with Ctrl held;
    //  - Ctrl, or Ctrl and Shift, with a letter A-Z: the bytes 0x01-0x1A;
    //  - Tab and keys without a text of their own: empty, the key is not
    //    for the device;
    //  - any other key: the event's text.
    Q_INVOKABLE static QString keyText(int key, int modifiers, const QString& text, bool cr, bool lf);
    // The first key sequence the platform binds to a standard key
    // (QKeySequence::StandardKey), as text; empty for none. A shortcut of
    // the log answers to that one only: the others may be a Ctrl letter
    // that the device is to get (Ctrl+E for the end of a line on X11).
    Q_INVOKABLE static QString firstSequence(int standardKey);
};
