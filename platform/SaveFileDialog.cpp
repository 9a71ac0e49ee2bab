#include "platform/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {

QString chooseSaveFile(const SaveFileRequest& request)
{
    const QFileInfo proposed(request.path);
    QFileDialog dialog(nullptr, request.title, proposed.absolutePath(), request.nameFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposed.fileName());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace platform
