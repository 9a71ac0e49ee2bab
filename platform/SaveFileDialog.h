#pragma once

// Asking the user where to save a file.

#include <QString>

#include <functional>

namespace platform {

struct SaveFileRequest {
    QString title;       // the dialog's title
    QString path;        // the proposed file: the dialog opens in its folder with its name filled in
    QString nameFilters; // filters separated by ";;", as "PDF Files (*.pdf);;All Files (*)"
};

// Gives the chosen file, or an empty text when the user cancelled.
using SaveFileChooser = std::function<QString(const SaveFileRequest&)>;

// A modal save dialog without a parent window (QFileDialog): any file name
// may be chosen; the first selected file is returned.
QString chooseSaveFile(const SaveFileRequest& request);

} // namespace platform
