#include "session/FileThread.h"

#include "platform/PathCompare.h"
#include "session/JournalFile.h"
#include "session/SessionLog.h"
#include "session/Telemetry.h"
#include "session/TelemetryJournal.h"
#include "session/TelemetryReader.h"
#include "session/TelemetryWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtDebug>

namespace {

constexpr int kFileSizeIntervalMs = 10000;
const QString kSuffix = QStringLiteral(".otdb");

// The error value of a failed open: its status and the reader's reason.
QtValue statusError(kest::Status status, const QString& text)
{
    if (text.isEmpty())
        return QtValue(kest::Value::makeError(status));
    const QByteArray bytes = text.toUtf8();
    return QtValue(kest::Value::makeError(status, bytes.constData(), int(bytes.size())));
}

} // namespace

FileThread::FileThread()
{
    m_journal = new JournalFile(this);
    m_fileSizeTimer = new QTimer(this);
    m_fileSizeTimer->setInterval(kFileSizeIntervalMs);

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("FileThread"));
    m_thread->start(QThread::InheritPriority); // the creating thread's priority
    moveToThread(m_thread);

    connect(m_fileSizeTimer, &QTimer::timeout, this, &FileThread::refreshSize, Qt::DirectConnection);
    connect(m_journal, &JournalFile::progressChanged, this, &FileThread::setProgress, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_journal, &JournalFile::close, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, this, &QObject::deleteLater, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

void FileThread::connectJournal(TelemetryJournal* feeder, SessionLog* log)
{
    if (feeder) {
        connect(feeder, &TelemetryJournal::deviceInfoChanged, m_journal, &JournalFile::onDeviceInfoChanged,
                Qt::QueuedConnection);
        connect(feeder, &TelemetryJournal::pointsAdded, m_journal, &JournalFile::onPointsAdded, Qt::QueuedConnection);
        connect(feeder, &TelemetryJournal::seriesAdded, m_journal, &JournalFile::onSeriesAdded, Qt::QueuedConnection);
        connect(feeder, &TelemetryJournal::seriesPropertyChanged, m_journal, &JournalFile::onSeriesPropertyChanged,
                Qt::QueuedConnection);
        connect(feeder, &TelemetryJournal::telemetryPropertyChanged, m_journal,
                &JournalFile::onTelemetryPropertyChanged, Qt::QueuedConnection);
    }
    if (log)
        connect(log, &SessionLog::storeMessage, m_journal, &JournalFile::onLogStoreMessage, Qt::QueuedConnection);
}

void FileThread::quit() { m_thread->quit(); }

void FileThread::setProgress(double p)
{
    if (m_progress.exchange(p) != p)
        emit progressChanged();
}

void FileThread::setFileSize(qint64 size)
{
    if (m_fileSize.exchange(size) != size)
        emit fileSizeChanged();
}

void FileThread::refreshSize()
{
    const QString name = m_journal->fileName();
    if (!name.isEmpty())
        setFileSize(QFileInfo(name).size());
}

void FileThread::open(const QUrl& path)
{
    setProgress(0);
    m_fileSize = 0;
    m_fileSizeTimer->stop();

    TelemetryReader reader;
    connect(&reader, &TelemetryReader::progressChanged, this, &FileThread::setProgress);
    const QString local = path.toLocalFile();
    const kest::Status status = reader.read(local);
    if (status != kest::StatusOk) {
        emit openFailed(path, statusError(status, reader.errorText()));
    } else {
        Telemetry* telemetry = reader.takeTelemetry();
        LogEntryVector log;
        reader.takeLog(log);
        telemetry->moveToThread(QCoreApplication::instance()->thread());
        if (telemetry->path().endsWith(kSuffix, Qt::CaseInsensitive)) {
            if (m_journal->open(telemetry->path()))
                m_fileSizeTimer->start();
            else
                qWarning("FileThread: Failed to open %s for write", telemetry->path().toUtf8().constData());
        }
        m_fileSize = QFileInfo(telemetry->path()).size();
        emit opened(telemetry);
        emit openedLog(log);
        if (const QStringList omissions = reader.omissions(); !omissions.isEmpty())
            emit openedWithOmissions(path, omissions);
    }
    disconnect(&reader, nullptr, this, nullptr);
    emit fileSizeChanged();
    setProgress(0);
}

QString FileThread::writeNewJournal(const QString& requestedPath, Telemetry* telemetry, const LogEntryVector& log)
{
    Telemetry* copy = telemetry->clone();
    copy->moveToThread(m_thread);
    QString path;
    QMetaObject::invokeMethod(
        this, [&] { path = privateWriteNewJournal(copy, log, requestedPath); }, Qt::BlockingQueuedConnection);
    return path;
}

QString FileThread::reserveName(const QString& path)
{
    const QFileInfo info(path);
    const QString base = QDir::cleanPath(info.absolutePath()) + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int i = 0; i < m_nameLimit; ++i) {
        const QString candidate = i == 0 ? base + suffix : QStringLiteral("%1 (%2)%3").arg(base).arg(i).arg(suffix);
        if (QFileInfo::exists(candidate))
            continue;
        // NewOnly: a file that appeared meanwhile is never truncated.
        QFile file(candidate);
        if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            file.close();
            return candidate;
        }
    }
    return {};
}

QString FileThread::privateWriteNewJournal(Telemetry* telemetry, const LogEntryVector& log,
                                           const QString& requestedPath)
{
    QString path = requestedPath;
    if (!path.endsWith(kSuffix, Qt::CaseInsensitive))
        path += kSuffix;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        qWarning("FileThread: Failed to create %s", folder.toUtf8().constData());

    const QString reserved = reserveName(path);
    if (reserved.isEmpty()) {
        // Every name is taken (or none can be made): nothing is written, so
        // no file of someone else's is replaced.
        QMetaObject::invokeMethod(
            this,
            [this, telemetry, path] {
                emit journalFailed(path);
                emit wrote(path, kest::StatusReadonlyParameter);
                qWarning("FileThread: Failed to create %s", path.toUtf8().constData());
                delete telemetry;
            },
            Qt::QueuedConnection);
        return path;
    }
    QMetaObject::invokeMethod(
        this, [this, telemetry, log, reserved] { createJournal(telemetry, log, reserved); }, Qt::QueuedConnection);
    return reserved;
}

void FileThread::createJournal(Telemetry* telemetry, const LogEntryVector& log, const QString& path)
{
    m_fileSizeTimer->stop();
    const int status = m_journal->create(telemetry, log, path);
    if (status != kest::StatusOk)
        emit journalFailed(path);
    emit wrote(path, status);
    if (status != kest::StatusOk) {
        setFileSize(0);
        qWarning("FileThread: Failed to create %s", path.toUtf8().constData());
    } else {
        refreshSize();
        m_fileSizeTimer->start();
    }
    delete telemetry;
}

bool FileThread::moveJournal(const QString& path)
{
    bool moved = false;
    QMetaObject::invokeMethod(
        this, [&] { moved = m_journal->rename(path); }, Qt::BlockingQueuedConnection);
    return moved;
}

void FileThread::exportTelemetry(Telemetry* telemetry, const LogEntryVector& log, const QString& path, int kind,
                                 bool isCopy)
{
    Telemetry* copy = isCopy ? telemetry : telemetry->clone();
    copy->moveToThread(m_thread);
    QMetaObject::invokeMethod(
        this, [this, copy, log, path, kind] { exportJob(copy, log, path, kind); }, Qt::QueuedConnection);
}

void FileThread::exportJob(Telemetry* telemetry, const LogEntryVector& log, const QString& path, int kind)
{
    setProgress(0);
    if (m_exportObserver)
        m_exportObserver(path, kind, *telemetry);
    const kest::Status status = write(telemetry, log, path, kind);
    emit wrote(path, status);
    setProgress(0);
}

kest::Status FileThread::write(Telemetry* telemetry, const LogEntryVector& log, const QString& path, int kind)
{
    kest::Status status = kest::StatusOk;
    const QString journal = m_journal->fileName();
    if (kind == TelemetryWriter::KindDatabase && !journal.isEmpty() &&
        platform::samePath(QFileInfo(path).absoluteFilePath(), QFileInfo(journal).absoluteFilePath())) {
        // The open journal is never replaced by an export of itself.
        status = kest::StatusReadonlyParameter;
    } else if (path.compare(QLatin1String("clipboard://"), Qt::CaseInsensitive) == 0) {
        // The CSV text in memory; the session hands it to the clipboard.
        QByteArray text;
        TelemetryWriter writer;
        connect(&writer, &TelemetryWriter::progressChanged, this, &FileThread::setProgress);
        writer.renderCsv(telemetry, &text);
        disconnect(&writer, nullptr, this, nullptr);
        emit csvForClipboard(QString::fromUtf8(text));
    } else {
        TelemetryWriter writer;
        connect(&writer, &TelemetryWriter::progressChanged, this, &FileThread::setProgress);
        status = writer.write(path, telemetry, log, kind);
        disconnect(&writer, nullptr, this, nullptr);
    }
    telemetry->deleteLater();
    return status;
}

void FileThread::closeJournal()
{
    m_journal->close();
    m_fileSizeTimer->stop();
    m_fileSize = 0;
    emit fileSizeChanged();
}
