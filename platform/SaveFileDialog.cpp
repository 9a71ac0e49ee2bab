#include "platform/SaveFileDialog.h"

#include "platform/WidgetTheme.h"

#include <QChildEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QWindow>

namespace platform {

namespace {

// "txt" of "Text (*.txt *.log)"; empty for a filter without one ("All Files (*)").
QString firstExtension(const QString& filter)
{
    static const QRegularExpression extension(QStringLiteral(R"(\(\*\.([^ *?)]+)[ )])"));
    return extension.match(filter).captured(1);
}

// Qt's widget dialog in save mode. Its own checks (a name is needed, an
// existing file is replaced only once the user agrees) come with it; it
// adds the refusal of a path that has no folder to be written in.
class SaveDialog : public QFileDialog
{
public:
    explicit SaveDialog(const SaveFileRequest& request)
        : QFileDialog(nullptr, request.title, QString(), request.nameFilters)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        applyWidgetTheme(this);
        const QStringList filters = nameFilters();
        if (request.nameFilterIndex > 0 && request.nameFilterIndex < filters.size())
            selectNameFilter(filters.at(request.nameFilterIndex));
        // As the system's dialogs do: a typed name without a suffix takes
        // the extension of the filter shown (the request's default suffix
        // where that filter names none), so that the file the dialog asks
        // about replacing is the one that will be written.
        const auto followFilter = [this, fallback = request.defaultSuffix](const QString& filter) {
            const QString suffix = firstExtension(filter);
            setDefaultSuffix(suffix.isEmpty() ? fallback : suffix);
        };
        followFilter(selectedNameFilter());
        connect(this, &QFileDialog::filterSelected, this, followFilter);
        const QFileInfo proposed(request.path);
        setDirectory(saveDialogFolder(request.path));
        if (!proposed.isDir() && !proposed.fileName().isEmpty())
            selectFile(proposed.fileName());
        // Says what the disabled Save button waits for.
        if (QLineEdit* name = nameField())
            name->setPlaceholderText(QStringLiteral("Type a name for the file"));
    }

    SaveFileChoice choice() const
    {
        if (result() != QDialog::Accepted || selectedFiles().isEmpty())
            return {};
        return {QDir::cleanPath(selectedFiles().first()), int(nameFilters().indexOf(selectedNameFilter()))};
    }

    void accept() override
    {
        // A name of blanks only is no name: the field is emptied, which
        // disables Save and shows what is missing, as for an empty one. The
        // typed text is looked at, before the dialog adds a suffix to it.
        if (QLineEdit* name = nameField(); name && isBlank(name->text())) {
            name->clear();
            return;
        }
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo chosen(files.first());
            // A folder is opened by the dialog itself.
            if (!chosen.isDir()) {
                const QString refusal = refusalOf(chosen);
                if (!refusal.isEmpty()) {
                    QMessageBox::warning(this, windowTitle(), refusal);
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

protected:
    // The boxes the dialog asks its questions in (replace the file? no such
    // folder) are windows of their own, which take no palette from it.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            if (child && child->isWindow())
                applyWidgetTheme(child);
        }
        return QFileDialog::event(event);
    }

private:
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // Whether a typed name or path names a file of blanks only: something,
    // but nothing other than blanks, after its last separator (a path that
    // ends in a separator names a folder, which the dialog opens).
    static bool isBlank(const QString& typed)
    {
        const QString name = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
        return !name.isEmpty() && name.trimmed().isEmpty();
    }

    // Why the file cannot be saved; empty when it can be tried.
    static QString refusalOf(const QFileInfo& chosen)
    {
        if (chosen.fileName().trimmed().isEmpty())
            return QStringLiteral("Type a name for the file.");
        const QFileInfo folder(chosen.absolutePath());
        if (!folder.isDir())
            return QStringLiteral("The folder \"%1\" does not exist.\nChoose a folder that exists.")
                .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
        return QString();
    }
};

} // namespace

QString saveDialogFolder(const QString& path)
{
    if (path.isEmpty())
        return QDir::homePath();
    const QFileInfo info(path);
    const QString requested = QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    QString folder = requested;
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder)
            return QDir::homePath();
        folder = above;
    }
    // Only the root was left of a folder that is gone: the home folder is
    // the better start.
    if (folder != requested && QDir(folder).isRoot())
        return QDir::homePath();
    return folder;
}

QString chooseSaveFile(const SaveFileRequest& request)
{
    SaveDialog dialog(request);
    dialog.exec();
    return dialog.choice().path;
}

QObject* askSaveFile(const SaveFileRequest& request, QWindow* over, SaveFileAnswer answer)
{
    auto* dialog = new SaveDialog(request);
    const QPointer<QWindow> owner(over);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, owner, answer = std::move(answer)] {
        const SaveFileChoice choice = dialog->choice();
        dialog->deleteLater();
        // The keyboard goes back to the window, where not every window
        // system gives it back by itself.
        if (owner)
            owner->requestActivate();
        if (answer)
            answer(choice);
    });
    // Modal to the window it was asked over, as a child dialog of that
    // window would be.
    dialog->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->winId();
    if (over && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(over);
    dialog->show();
    return dialog;
}

} // namespace platform
