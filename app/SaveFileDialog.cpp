#include "app/SaveFileDialog.h"

#include "platform/SaveFileDialog.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

SaveFileDialog::SaveFileDialog(QObject* parent) : QObject(parent) {}

SaveFileDialog::~SaveFileDialog() { dismiss(); }

void SaveFileDialog::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void SaveFileDialog::setNameFilters(const QStringList& filters)
{
    if (m_nameFilters == filters)
        return;
    m_nameFilters = filters;
    emit nameFiltersChanged();
}

void SaveFileDialog::setDefaultSuffix(const QString& suffix)
{
    if (m_defaultSuffix == suffix)
        return;
    m_defaultSuffix = suffix;
    emit defaultSuffixChanged();
}

void SaveFileDialog::setCurrentFolder(const QUrl& folder)
{
    if (m_currentFolder == folder)
        return;
    m_currentFolder = folder;
    emit currentFolderChanged();
}

void SaveFileDialog::setFileName(const QString& name)
{
    if (m_fileName == name)
        return;
    m_fileName = name;
    emit fileNameChanged();
}

void SaveFileDialog::setSelectedNameFilterIndex(int index)
{
    if (m_selectedNameFilterIndex == index)
        return;
    m_selectedNameFilterIndex = index;
    emit selectedNameFilterIndexChanged();
}

void SaveFileDialog::open()
{
    if (m_dialog)
        return;
    platform::SaveFileRequest request;
    request.title = m_title;
    // A trailing separator: the folder itself, whether or not it exists.
    const QString folder = m_currentFolder.toLocalFile();
    request.path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + m_fileName;
    request.nameFilters = m_nameFilters.join(QStringLiteral(";;"));
    request.defaultSuffix = m_defaultSuffix;
    request.nameFilterIndex = m_selectedNameFilterIndex;
    const QPointer<SaveFileDialog> self(this);
    m_dialog = platform::askSaveFile(request, hostWindow(), [self](const platform::SaveFileChoice& choice) {
        if (self)
            self->answered(choice.path, choice.nameFilterIndex);
    });
    emit visibleChanged();
}

void SaveFileDialog::close()
{
    if (!m_dialog)
        return;
    dismiss();
    emit visibleChanged();
}

// Later, not at once: the dialog may be asking a question of its own (replace
// the file?) in an event loop of that question.
void SaveFileDialog::dismiss()
{
    if (!m_dialog)
        return;
    m_dialog->setProperty("visible", false);
    m_dialog->deleteLater();
    m_dialog.clear();
}

void SaveFileDialog::reject()
{
    if (!m_dialog)
        return;
    close();
    emit rejected();
}

void SaveFileDialog::answered(const QString& path, int nameFilterIndex)
{
    // The dialog deletes itself.
    m_dialog.clear();
    emit visibleChanged();
    if (path.isEmpty() || QFileInfo(path).isDir()) {
        emit rejected();
        return;
    }
    if (nameFilterIndex >= 0)
        setSelectedNameFilterIndex(nameFilterIndex);
    const QUrl file = QUrl::fromLocalFile(path);
    if (m_selectedFile != file) {
        m_selectedFile = file;
        emit selectedFileChanged();
    }
    emit accepted();
}

QWindow* SaveFileDialog::hostWindow() const
{
    for (QObject* object = parent(); object; object = object->parent()) {
        if (auto* item = qobject_cast<QQuickItem*>(object))
            return item->window();
        if (auto* window = qobject_cast<QWindow*>(object))
            return window;
    }
    const QQmlContext* context = qmlContext(this);
    if (auto* item = context ? qobject_cast<QQuickItem*>(context->contextObject()) : nullptr)
        return item->window();
    return QGuiApplication::focusWindow();
}
