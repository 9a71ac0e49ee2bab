#pragma once

// Asking the user where to save a file: the system's save dialog where the
// desktop offers one (Windows), else Qt's own widget dialog, which takes a
// typed name as every save dialog does. Either way a bare name is saved in
// the folder shown, a typed path where it points, an existing file is
// replaced only once the user agrees, and a path into a folder that does
// not exist is refused with a message while the dialog stays open.
//
// The dialogs open at a size that shows a file's row whole (its name,
// size, type and date), and once the user has resized one, every later one
// opens at that size.

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWindow;

namespace platform {

struct SaveFileRequest {
    QString title;           // the dialog's title
    QString path;            // the proposed file: the dialog opens in its folder with its name filled in;
                             // an existing folder opens with the name empty
    QString nameFilters;     // filters separated by ";;", as "PDF Files (*.pdf);;All Files (*)"
    QString defaultSuffix;   // added to a typed name without a suffix while the filter shown
                             // names no extension; empty for none. Under a filter with
                             // extensions withFilterSuffix's rule holds instead
    int nameFilterIndex = 0; // the filter shown at first
};

// What the user chose.
struct SaveFileChoice {
    QString path;             // absolute; empty when the user cancelled
    int nameFilterIndex = -1; // the filter shown when the user accepted
};

// Gives the chosen file, or an empty text when the user cancelled.
using SaveFileChooser = std::function<QString(const SaveFileRequest&)>;

// A modal save dialog without a parent window: returns once the user has
// answered.
QString chooseSaveFile(const SaveFileRequest& request);

using SaveFileAnswer = std::function<void(const SaveFileChoice&)>;

// Shows a save dialog over `over` (modal to that window; may be null) and
// returns at once; `answer` is called once, on the GUI thread, when the user
// accepts or cancels. Deleting the returned object closes the dialog
// without an answer.
QObject* askSaveFile(const SaveFileRequest& request, QWindow* over, SaveFileAnswer answer);

// The extensions a name filter names, as written: "txt" and "log" of
// "Text (*.txt *.log)"; none for "All Files (*)".
QStringList filterExtensions(const QString& filter);

// The name a save under that filter writes: the path with "." and the
// filter's first extension added unless its file name already ends in one
// of the filter's extensions (in any letter case: "RUN.CSV" stays under
// "CSV (*.csv)"). Dots that end the name go first ("report." is
// "report.csv", "run.csv." is "run.csv"). A filter without an extension, a
// path that ends in a separator and a name of dots only give the path as
// it is. The save
// dialogs apply it to a typed name, and the pages to the path a dialog
// gave.
QString withFilterSuffix(const QString& path, const QString& filter);

// Where the save dialogs' size is kept from one run to the next: load gives
// the size a former run kept (an empty size for none), store keeps the
// size the user gave a dialog. Without one the size is kept for the run.
// Setting one forgets the size kept so far: the next dialog asks `load`.
struct SaveDialogSizeStore {
    std::function<QSize()> load;
    std::function<void(const QSize& size)> store;
};
void setSaveDialogSizeStore(SaveDialogSizeStore store);

// The folder a dialog for that path opens in: the path when it names a
// folder, else its folder; the nearest folder above that exists when it
// does not, and the home folder when none does.
QString saveDialogFolder(const QString& path);

} // namespace platform
