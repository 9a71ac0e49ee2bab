#include "app/terminal/TerminalKeys.h"

#include <QKeySequence>

namespace {

const QString kCarriageReturn = QStringLiteral("\r");
const QString kLineFeed = QStringLiteral("\n");

} // namespace

QString TerminalKeys::keyText(int key, int modifiers, const QString& text, bool cr, bool lf)
{
    // The keypad flag says where a key is, not what it means.
    const Qt::KeyboardModifiers held = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return && (cr || lf))
        return (cr ? kCarriageReturn : QString()) + (lf ? kLineFeed : QString());
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return held.testFlag(Qt::ControlModifier) ? kLineFeed : kCarriageReturn;
    if (key >= Qt::Key_A && key <= Qt::Key_Z &&
        (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier)))
        return QString(QChar(key - Qt::Key_A + 1));
    if (key == Qt::Key_Tab)
        return QString();
    return text;
}

QString TerminalKeys::firstSequence(int standardKey)
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::StandardKey(standardKey));
    return bindings.isEmpty() ? QString() : bindings.first().toString(QKeySequence::PortableText);
}
