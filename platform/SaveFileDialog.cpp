#include "platform/SaveFileDialog.h"

#include "platform/WidgetTheme.h"

#include <QChildEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

namespace platform {

namespace {

// The size the user gave a dialog last, for the next one to open at; the
// store keeps it from one run to the next. GUI thread only.
struct KeptDialogSize {
    QSize size;
    bool loaded = false;
    SaveDialogSizeStore store;
};

KeptDialogSize& keptDialogSize()
{
    static KeptDialogSize kept;
    return kept;
}

// The kept size; empty while no user has resized a dialog.
QSize keptSize()
{
    KeptDialogSize& kept = keptDialogSize();
    if (!kept.loaded) {
        kept.loaded = true;
        const QSize stored = kept.store.load ? kept.store.load() : QSize();
        if (stored.isValid() && !stored.isEmpty())
            kept.size = stored;
    }
    return kept.size;
}

void keepSize(const QSize& size)
{
    KeptDialogSize& kept = keptDialogSize();
    kept.size = size;
    kept.loaded = true;
    if (kept.store.store)
        kept.store.store(size);
}

// The columns of the dialog's detail view, as its file system model has them.
enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };

// Rows the detail view shows at first, at the least.
constexpr int kShownRows = 12;

// The width a cell of the view takes to show `text` whole: what its
// delegate asks of the style for a text cell.
int cellWidth(const QTreeView* view, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = QFontMetrics(view->font());
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
}

// The widest of texts as a cell of the view.
int widestCell(const QTreeView* view, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, cellWidth(view, text));
    return widest;
}

// Texts as wide as the size, type and date cells of the files the program
// saves commonly get: their widths, in the view's own font, are what these
// columns need.
QStringList sizeSamples()
{
    const QLocale locale = QLocale::system();
    QStringList samples;
    for (const qint64 bytes : {qint64(1048575), qint64(1073741823), qint64(999) * 1024})
        samples << locale.formattedDataSize(bytes);
    return samples;
}

QStringList typeSamples()
{
    const QMimeDatabase mimes;
    QStringList samples;
    for (const char* name : {"application/vnd.sqlite3", "text/csv", "text/plain", "application/pdf", "image/png",
                             "application/octet-stream"}) {
        const QMimeType type = mimes.mimeTypeForName(QString::fromLatin1(name));
        if (type.isValid())
            samples << type.comment();
    }
    return samples;
}

QStringList dateSamples()
{
    const QLocale locale = QLocale::system();
    QStringList samples;
    // Two-digit days, hours and minutes: the widest a date of the format gets.
    for (const int month : {5, 9, 12})
        samples << locale.toString(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
    return samples;
}

// "txt" of "*.txt"; empty for a pattern that is no plain extension ("*",
// "*.c*", "Makefile").
QString patternExtension(const QString& pattern)
{
    if (!pattern.startsWith(QLatin1String("*.")) || pattern.size() < 3)
        return QString();
    const QString extension = pattern.mid(2);
    static const QRegularExpression wildcard(QStringLiteral(R"([*?\[\]])"));
    return extension.contains(wildcard) ? QString() : extension;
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
        // A filter that names extensions: accept() gives a typed name the
        // suffix (withFilterSuffix). One that names none: the request's
        // default suffix, to a name without one, as Qt's dialog adds it.
        const auto followFilter = [this, fallback = request.defaultSuffix](const QString& filter) {
            setDefaultSuffix(filterExtensions(filter).isEmpty() ? fallback : QString());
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
        fitColumns();
        // A folder's rows come in after the dialog shows: a cell wider than
        // its column widens the column.
        if (auto* files = findChild<QFileSystemModel*>())
            connect(files, &QFileSystemModel::directoryLoaded, this, [this] { fitColumns(); });
    }

    SaveFileChoice choice() const
    {
        if (result() != QDialog::Accepted || selectedFiles().isEmpty())
            return {};
        return {QDir::cleanPath(selectedFiles().first()), int(nameFilters().indexOf(selectedNameFilter()))};
    }

    void accept() override
    {
        if (QLineEdit* name = nameField()) {
            const QString typed = name->text();
            // A name of blanks only is no name: the field is emptied, which
            // disables Save and shows what is missing, as for an empty one.
            if (isBlank(typed)) {
                name->clear();
                return;
            }
            // The name that will be written stands in the field before the
            // dialog looks at it: the question about replacing a file and
            // the checks below are about that file.
            const QString written = suffixed(typed);
            if (written != typed) {
                // What the list selected for the typed text (a name that
                // ends in a dot selects the folder shown) would be taken
                // with it: the new text selects its own.
                if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")))
                    list->selectionModel()->clearSelection();
                name->setText(written);
            }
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

    void done(int result) override
    {
        // A size the user gave the dialog is the one the next opens at.
        if (m_shownSize.isValid() && size() != m_shownSize)
            keepSize(size());
        QFileDialog::done(result);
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

    // Sized once laid out, before the window is on the screen: at the size
    // kept, else at one that shows the columns whole.
    void showEvent(QShowEvent* event) override
    {
        if (!m_shownSize.isValid() && !event->spontaneous()) {
            const QPoint centre = geometry().center();
            const QSize kept = keptSize();
            resize(bounded(kept.isEmpty() ? fittedSize() : kept));
            const QRect available = availableArea();
            QRect placed(QPoint(), size());
            placed.moveCenter(centre);
            if (!available.isEmpty()) {
                placed.moveRight(std::min(placed.right(), available.right()));
                placed.moveBottom(std::min(placed.bottom(), available.bottom()));
                placed.moveLeft(std::max(placed.left(), available.left()));
                placed.moveTop(std::max(placed.top(), available.top()));
            }
            move(placed.topLeft());
            m_shownSize = size();
        }
        QFileDialog::showEvent(event);
    }

private:
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    QTreeView* detailView() const { return findChild<QTreeView*>(QStringLiteral("treeView")); }

    // The typed text as it will be written: with the shown filter's suffix
    // (withFilterSuffix), unless it names a folder, which the dialog opens.
    QString suffixed(const QString& typed) const
    {
        if (typed.isEmpty() || QFileInfo(directory(), typed).isDir())
            return typed;
        return withFilterSuffix(typed, selectedNameFilter());
    }

    // The size, type and date columns at least as wide as their widest
    // cell of the files commonly saved, and of the rows shown; never
    // narrower than they are (a width the user gave stays).
    void fitColumns()
    {
        QTreeView* view = detailView();
        QHeaderView* header = view ? view->header() : nullptr;
        if (!header || header->count() < ColumnCount)
            return;
        const struct {
            Column column;
            QStringList samples;
        } columns[] = {{SizeColumn, sizeSamples()}, {TypeColumn, typeSamples()}, {DateColumn, dateSamples()}};
        for (const auto& c : columns) {
            const int needed = std::max({widestCell(view, c.samples),
                                         static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(c.column),
                                         header->sectionSizeHint(c.column)});
            if (header->sectionSize(c.column) < needed)
                header->resizeSection(c.column, needed);
        }
    }

    // The size that shows the detail view's columns side by side, and
    // kShownRows rows, with everything else of the dialog as laid out.
    QSize fittedSize() const
    {
        const QTreeView* view = detailView();
        if (!view)
            return size();
        const QHeaderView* header = view->header();
        int columns = 0;
        for (int i = 0; i < header->count(); ++i) {
            if (!header->isSectionHidden(i))
                columns += header->sectionSize(i);
        }
        const int frame = 2 * view->frameWidth();
        const int width = columns + frame + view->verticalScrollBar()->sizeHint().width();
        const QFontMetrics metrics(view->font());
        const int row = std::max(metrics.height(), view->iconSize().height()) + metrics.height() / 2;
        const int height = header->sizeHint().height() + kShownRows * row + frame;
        return size() + QSize(std::max(0, width - view->width()), std::max(0, height - view->height()));
    }

    // The screen's area for windows: where the dialog shows.
    QRect availableArea() const
    {
        const QScreen* screen =
            windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }

    // Never larger than that area, nor smaller than the dialog can be.
    QSize bounded(const QSize& wanted) const
    {
        QSize size = wanted.expandedTo(minimumSizeHint());
        const QRect available = availableArea();
        if (!available.isEmpty())
            size = size.boundedTo(available.size());
        return size;
    }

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

    QSize m_shownSize; // the size the dialog showed at; invalid until then
};

} // namespace

QStringList filterExtensions(const QString& filter)
{
    // The patterns stand in the filter's last parentheses, or make up the
    // whole filter when it has none, as Qt reads a filter.
    static const QRegularExpression named(QStringLiteral(R"(\(([^()]*)\)\s*$)"));
    const QRegularExpressionMatch match = named.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    QStringList extensions;
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString extension = patternExtension(pattern);
        if (!extension.isEmpty())
            extensions << extension;
    }
    return extensions;
}

QString withFilterSuffix(const QString& path, const QString& filter)
{
    const QStringList extensions = filterExtensions(filter);
    const qsizetype start = path.lastIndexOf(QLatin1Char('/')) + 1;
    if (extensions.isEmpty() || start == path.size())
        return path;
    // Dots that end the name give way ("report." is "report"), unless the
    // name is dots only: "." and ".." name folders.
    qsizetype end = path.size();
    while (end > start && path.at(end - 1) == QLatin1Char('.'))
        --end;
    if (end == start)
        return path;
    const QString name = path.mid(start, end - start);
    for (const QString& extension : extensions) {
        if (name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            return path.left(end);
    }
    return path.left(end) + QLatin1Char('.') + extensions.first();
}

void setSaveDialogSizeStore(SaveDialogSizeStore store)
{
    KeptDialogSize& kept = keptDialogSize();
    kept.store = std::move(store);
    kept.size = QSize();
    kept.loaded = false;
}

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
