#pragma once

// The file work of one session, on a thread of its own ("FileThread"):
// opening a telemetry file, creating the live journal and renaming it,
// exporting the telemetry, and reporting the journal's size every ten
// seconds. The session talks to it by queued calls (blocking ones for the
// journal's name and its renaming) and hears back through queued signals.
// Telemetry crosses the thread border only as copies made for the purpose.

#include "core/value/Status.h"
#include "device/LogEntry.h"
#include "qtvalue/QtValue.h"
#include "session/Telemetry.h" // complete, so that Telemetry* can be queued

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <utility>

class JournalFile;
class QThread;
class QTimer;
class SessionLog;
class TelemetryJournal;

class FileThread : public QObject
{
    Q_OBJECT

public:
    // Starts the thread and moves itself there.
    FileThread();

    // Read on the GUI thread while the file thread writes them.
    qint64 fileSize() const { return m_fileSize.load(); }
    double progress() const { return m_progress.load(); }
    JournalFile* journal() const { return m_journal; }

    // Feeds the journal, queued, from the session's telemetry and its log.
    void connectJournal(TelemetryJournal* feeder, SessionLog* log);
    // GUI thread: creates a new journal from a copy of the telemetry and the
    // log, at requestedPath with ".otdb" added when missing, under the first
    // free name of "a.otdb", "a (1).otdb" ... Returns the name at once; the
    // writing follows on the file thread and ends with wrote(path, status).
    QString writeNewJournal(const QString& requestedPath, Telemetry* telemetry, const LogEntryVector& log);
    // GUI thread, blocking: renames the open journal's file.
    bool moveJournal(const QString& path);
    // GUI thread: writes the telemetry (a copy of it unless isCopy, when it
    // is taken over) in the kind's format; ends with wrote(path, status).
    void exportTelemetry(Telemetry* telemetry, const LogEntryVector& log, const QString& path, int kind, bool isCopy);
    // Ends the thread; the journal closes and this object goes with it.
    void quit();

    // How many names the journal's name search tries (65536).
    void setNameLimitForTesting(int limit) { m_nameLimit = limit; }
    // Shown every export, on the file thread, before it is written: what a
    // test can see of exports whose writers do not exist yet. Set it before
    // the exports it is to see.
    using ExportObserver = std::function<void(const QString& path, int kind, const Telemetry& telemetry)>;
    void setExportObserverForTesting(ExportObserver observer) { m_exportObserver = std::move(observer); }

public slots:
    void closeJournal();
    void open(const QUrl& path);

signals:
    void fileSizeChanged();
    void openedLog(LogEntryVector log);
    void opened(Telemetry* telemetry);
    void openFailed(QUrl path, QtValue err);
    // After opened: what the file holds that the telemetry does not, one
    // sentence each.
    void openedWithOmissions(QUrl path, QStringList omissions);
    void progressChanged();
    void wrote(QString path, int status);
    // A new journal could not be created at path (emitted before wrote).
    void journalFailed(QString path);
    // An export to "clipboard://": the comma-separated text, for the
    // application's clipboard (emitted before wrote).
    void csvForClipboard(QString text);

private:
    QString privateWriteNewJournal(Telemetry* telemetry, const LogEntryVector& log, const QString& requestedPath);
    // Creates the first free name of the sequence as an empty file; empty
    // when every name is taken or none can be created.
    QString reserveName(const QString& path);
    void createJournal(Telemetry* telemetry, const LogEntryVector& log, const QString& path);
    void exportJob(Telemetry* telemetry, const LogEntryVector& log, const QString& path, int kind);
    kest::Status write(Telemetry* telemetry, const LogEntryVector& log, const QString& path, int kind);
    void setProgress(double p);
    void refreshSize();
    void setFileSize(qint64 size);

    std::atomic<qint64> m_fileSize{0};
    std::atomic<double> m_progress{0.0};
    QThread* m_thread = nullptr;
    JournalFile* m_journal = nullptr;
    QTimer* m_fileSizeTimer = nullptr;
    int m_nameLimit = 65536;
    ExportObserver m_exportObserver;
};
