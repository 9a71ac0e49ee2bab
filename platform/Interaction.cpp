#include "platform/Interaction.h"

#include <QMessageBox>
#include <QtGlobal>

namespace platform {

bool isNonInteractive()
{
    const QByteArray value = qgetenv(kNonInteractiveVariable).trimmed();
    return !value.isEmpty() && value != "0";
}

void showCritical(const QString& title, const QString& text)
{
    if (isNonInteractive()) {
        qCritical().noquote() << text;
        return;
    }
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

void showInformation(const QString& title, const QString& text)
{
    if (isNonInteractive()) {
        qInfo().noquote() << text;
        return;
    }
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

bool askYesNo(const QString& title, const QString& text)
{
    if (isNonInteractive()) {
        qWarning().noquote() << QStringLiteral("%1: answered No, nobody to ask: %2").arg(title, text);
        return false;
    }
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace platform
