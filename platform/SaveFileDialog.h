#pragma once

// Asking the user where to save a file: the system's save dialog where the
// desktop offers one (Windows), else Qt's own widget dialog, which takes a
// typed name as every save dialog does. Either way a bare name is saved in
// the folder shown, a typed path where it points, an existing file is
// replaced only once the user agrees, and a path into a folder that does
// not exist is refused with a message while the dialog stays open.

#include <QObject>
#include <QString>

#include <functional>

class QWindow;

namespace platform {

struct SaveFileRequest {
    QString title;           // the dialog's title
    QString path;            // the proposed file: the dialog opens in its folder with its name filled in;
                             // an existing folder opens with the name empty
    QString nameFilters;     // filters separated by ";;", as "PDF Files (*.pdf);;All Files (*)"
    QString defaultSuffix;   // added to a typed name without a suffix; empty for none. While
                             // the filter shown names an extension, that one is added instead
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

// The folder a dialog for that path opens in: the path when it names a
// folder, else its folder; the nearest folder above that exists when it
// does not, and the home folder when none does.
QString saveDialogFolder(const QString& path);

} // namespace platform
