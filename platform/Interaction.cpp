#include "platform/Interaction.h"

#include "platform/WidgetTheme.h"

#include <QMessageBox>
#include <QtGlobal>

namespace platform {

namespace {

// A modal box without a parent, in the window's theme; the button pressed.
QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset)
{
    QMessageBox box(icon, title, text, buttons);
    box.setDefaultButton(preset);
    applyWidgetTheme(&box);
    return QMessageBox::StandardButton(box.exec());
}

// A box's text as one log line: the log holds one entry per line, and a
// box's paragraphs would otherwise start lines of their own.
QString oneLine(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(": "));
}

} // namespace

bool isNonInteractive()
{
    const QByteArray value = qgetenv(kNonInteractiveVariable).trimmed();
    return !value.isEmpty() && value != "0";
}

void showCritical(const QString& title, const QString& text)
{
    if (isNonInteractive()) {
        qCritical().noquote() << oneLine(text);
        return;
    }
    ask(QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showInformation(const QString& title, const QString& text)
{
    if (isNonInteractive()) {
        qInfo().noquote() << oneLine(text);
        return;
    }
    ask(QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askYesNo(const QString& title, const QString& text)
{
    if (isNonInteractive()) {
        qWarning().noquote() << QStringLiteral("%1: answered No, nobody to ask: %2").arg(title, oneLine(text));
        return false;
    }
    return ask(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace platform
