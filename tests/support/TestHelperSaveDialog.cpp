// TestHelper's save dialogs: Qt's widget dialog, found among the top-level
// widgets and worked with key events, as a user types into it.

#include "TestHelper.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest/QTest>

namespace {

QFileDialog* shownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->acceptMode() == QFileDialog::AcceptSave)
            return dialog;
    }
    return nullptr;
}

QLineEdit* nameField(QFileDialog* dialog) { return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

} // namespace

QVariantMap TestHelper::shownSaveDialog()
{
    QFileDialog* dialog = shownFileDialog();
    if (!dialog) {
        fail(QStringLiteral("no save dialog shows"));
        return {};
    }
    const auto* buttons = dialog->findChild<QDialogButtonBox*>();
    const QPushButton* accept = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    QLineEdit* field = nameField(dialog);
    return {{QStringLiteral("title"), dialog->windowTitle()},
            {QStringLiteral("folder"), dialog->directory().absolutePath()},
            {QStringLiteral("name"), field ? field->text() : QString()},
            {QStringLiteral("accept"), accept ? QString(accept->text()).remove(QLatin1Char('&')) : QString()},
            {QStringLiteral("acceptEnabled"), accept && accept->isEnabled()}};
}

bool TestHelper::typeIntoSaveDialog(const QString& text)
{
    QFileDialog* dialog = shownFileDialog();
    QLineEdit* field = dialog ? nameField(dialog) : nullptr;
    if (!field || !dialog->windowHandle()) {
        fail(QStringLiteral("no save dialog shows"));
        return false;
    }
    const QFileInfo typed(dialog->directory(), text);
    if (typed.isFile()) {
        fail(QStringLiteral("%1 exists: the dialog would ask about replacing it").arg(typed.filePath()));
        return false;
    }
    field->setFocus();
    field->selectAll();
    // Through the dialog's window, as the keyboard's keys come: a list of
    // completions the field shows takes its keys first.
    QWindow* window = dialog->windowHandle();
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    QTest::keyClick(window, Qt::Key_Return);
    return true;
}

bool TestHelper::cancelSaveDialog()
{
    QFileDialog* dialog = shownFileDialog();
    if (!dialog || !dialog->windowHandle()) {
        fail(QStringLiteral("no save dialog shows"));
        return false;
    }
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    return true;
}
