#pragma once

// Printing of chart images. QML hands over a captured image, a label and a
// suggested file name; the manager picks the destination (the default
// printer, or the PDF writer with a save dialog when none is set) and
// renders each print as a PrintJob on a pool of its own, so the user
// interface never waits for a printer. Every job reports jobStarted and then
// exactly one of jobCompleted (the page was printed) or jobFailed (with the
// reason that was also logged), all on the manager's thread.

#include "platform/SaveFileDialog.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QThreadPool;

class PrintManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cannot be created by QML")

public:
    // Where the manager reads its settings at each print.
    struct Sources {
        // The default printer (the setting "app.defaultPrinter"); empty means
        // the PDF writer. Unset: always empty.
        std::function<QString()> defaultPrinter;
        // The user's folder, which relative file names are taken against (the
        // setting "app.userFolder"). Unset: the home folder.
        std::function<QString()> userFolder;
    };

    explicit PrintManager(QObject* parent = nullptr);
    // Waits for the jobs still running: they report to this object.
    ~PrintManager() override;

    void setSources(Sources sources) { m_sources = std::move(sources); }
    // The save dialog for PDF output; the system's QFileDialog unless set.
    void setFileChooser(platform::SaveFileChooser chooser) { m_chooser = std::move(chooser); }

    // The number of jobs started so far; the next job has this number + 1.
    qint64 jobCount() const { return m_jobCount; }

    // Prints `image` (a QImage, or anything Qt converts to one) with `label`
    // (lines separated by LF) under it. Without a default printer the user
    // is asked where to save the PDF, starting at `suggestedFilename` (taken
    // in the user's folder when relative, ".pdf" added when missing); a
    // cancelled dialog prints nothing.
    Q_INVOKABLE void print(const QVariant& image, const QString& label, const QString& suggestedFilename);

signals:
    void jobStarted(const QString& name);
    void jobCompleted(const QString& name);
    void jobFailed(const QString& name, const QString& reason);

private:
    QString defaultPrinter() const;
    QString userFolder() const;

    QThreadPool* m_pool = nullptr;
    qint64 m_jobCount = 0;
    Sources m_sources;
    platform::SaveFileChooser m_chooser;
};
