#include "session/Session.h"

#include "session/FileThread.h"
#include "session/SessionHost.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetryWriter.h"

#include "core/value/Status.h"
#include "core/value/Value.h"
#include "device/DevicePort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

// How often a device session whose port is down tries again.
constexpr int kReconnectIntervalMs = 1000;
// The journal name when the user has set no mask of their own.
const QString kDefaultSaveFileMask = QStringLiteral("{sn} {date} {time}");
// A test station serves its channels on consecutive ports after its own.
constexpr int kStationPort = 9013;
constexpr int kFirstChannelPort = 6020;
constexpr int kLastChannelPort = 6029;
const QString kStationType = QStringLiteral("ateLudd");
// The pseudo path of a copy to the clipboard.
const QString kClipboardPath = QStringLiteral("clipboard://");
// An open failure in the log: an error, shown but not journaled.
constexpr uint kOpenFailedAttributes = 0x10000010;

} // namespace

Session::Session(int sessionId, SessionHost* host) : m_sessionId(sessionId), m_host(host)
{
    m_vars = QSharedPointer<ValueTable>(new ValueTable);
    m_device = new DevicePortController(this);
    m_deviceInfo = new DeviceInfo(this);
    m_fileThread = new FileThread;
    if (m_host)
        m_luaAPI = m_host->createSessionLuaApi(*this);
    m_log = new SessionLog(this);
    m_telemetryJournal = new TelemetryJournal(this);

    constexpr auto queued = Qt::QueuedConnection;
    connect(this, &Session::openingFile, m_fileThread, &FileThread::open, queued);
    connect(this, &Session::closed, m_fileThread, &FileThread::closeJournal, queued);
    m_fileThread->connectJournal(m_telemetryJournal, m_log);
    connect(m_fileThread, &FileThread::opened, this, &Session::onFileOpened, queued);
    connect(m_fileThread, &FileThread::openedLog, this, &Session::onFileOpenedLog, queued);
    connect(m_fileThread, &FileThread::openFailed, this, &Session::onFileOpenFailed, queued);
    connect(m_fileThread, &FileThread::openedWithOmissions, this, &Session::onFileOpenedWithOmissions, queued);
    connect(m_fileThread, &FileThread::wrote, this, &Session::onFileWrote, queued);
    connect(m_fileThread, &FileThread::journalFailed, this, &Session::onJournalFailed, queued);
    // An export to "clipboard://" ends on the system clipboard.
    connect(
        m_fileThread, &FileThread::csvForClipboard, this,
        [this](const QString& text) {
            if (m_host && !m_tearingDown)
                m_host->copyTextToClipboard(text);
        },
        queued);
    connect(
        m_fileThread, &FileThread::progressChanged, this,
        [this] {
            if (!m_tearingDown)
                emit fileProgressChanged();
        },
        queued);
    connect(
        m_fileThread, &FileThread::fileSizeChanged, this,
        [this] {
            if (!m_tearingDown)
                emit fileSizeChanged();
        },
        queued);
}

Session::~Session()
{
    delete m_telemetry;
    m_telemetry = nullptr;
    // The file thread closes its journal and deletes itself as it ends; its
    // thread object would go later on this thread, which is done here now.
    QThread* fileThread = m_fileThread->thread();
    m_fileThread->quit();
    fileThread->wait();
    delete fileThread;
    m_fileThread = nullptr;
    // What the file thread sent and the session has not had yet would be
    // lost with it, an opened telemetry among it: take it, and do nothing
    // else with it.
    m_tearingDown = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Whoever deletes a listed session holds the lock for writing; a session
    // that was never listed is unlocked, and is taken here so that the
    // release below is balanced either way.
    (void)m_lifetimeLock.tryLockForWrite();
    m_lifetimeLock.unlock();
    m_vars.reset();
}

bool Session::autoReconnect() const { return m_reconnectTimer && m_reconnectTimer->isActive(); }

double Session::fileProgress() const { return m_fileThread->progress(); }

double Session::fileSize() const { return double(m_fileThread->fileSize()); }

QVariant Session::preference(const QString& key) const { return m_host ? m_host->preference(key) : QVariant(); }

QString Session::dataFolder() const { return m_host ? m_host->dataFolder() : QDir::currentPath(); }

bool Session::callPort(const std::function<void(DevicePort& port)>& call)
{
    DevicePort* port = m_device->port();
    if (!port)
        return false;
    if (port->thread() == QThread::currentThread()) {
        call(*port);
        return true;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        port,
        [&] {
            try {
                call(*port);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void Session::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void Session::setQmlSource(const QString& source) { m_qmlSource = source; }

void Session::setClosable(bool closable)
{
    if (closable || !m_mayMarkUnclosable)
        return;
    m_mayMarkUnclosable = false;
    if (++m_closeBlockCount == 1)
        emit closableChanged();
}

void Session::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

void Session::setTelemetry(Telemetry* telemetry)
{
    if (telemetry == m_telemetry)
        return;
    delete m_telemetry;
    m_telemetry = telemetry;
    emit telemetryChanged();
}

QString Session::filePath() const { return m_telemetry ? m_telemetry->path() : m_openingPath; }

// ---- closing ----

void Session::close()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_reconnectTimer)
        m_reconnectTimer->stop(); // a closing session connects nowhere
    if (m_host)
        m_host->abortSessionTasks(m_sessionId);
    m_device->disconnectPort();
    if (m_telemetry)
        m_telemetry->stopCapture();
    checkClosed();
}

void Session::checkClosed()
{
    if (!m_closing || m_device->isConnected() || m_fileIsOpening || m_pendingWrites > 0)
        return;
    m_closing = false;
    emit closed();
}

void Session::blockClosing()
{
    if (++m_closeBlockCount == 1)
        emit closableChanged();
}

void Session::unblockClosing()
{
    if (m_closeBlockCount > 0 && --m_closeBlockCount == 0)
        emit closableChanged();
}

// ---- device sessions ----

void Session::openDevice(const QString& address, unsigned detectHint, bool useFactoryMode)
{
    if (m_device->port())
        return;
    // The port writes the connection variables itself.
    m_device->attachPort(new DevicePort(m_vars, address, detectHint, useFactoryMode), address);
    m_uploadManager = new UploadManager(this);
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setInterval(kReconnectIntervalMs);
    // After the device info's own handlers, which the constructor connected
    // first: the info is current when these read it.
    connect(m_device, &DevicePortController::connected, this, &Session::onPortConnected);
    connect(m_device, &DevicePortController::disconnected, this, &Session::onPortDisconnected);
    connect(m_device, &DevicePortController::blockedChanged, this, &Session::onPortBlockedChanged);
    connect(m_reconnectTimer, &QTimer::timeout, this, &Session::reconnectPort);
}

void Session::setAutoReconnect(bool on)
{
    if (!m_device->port())
        return;
    if (on) {
        if (m_reconnectTimer->isActive())
            return;
        m_reconnectTimer->start();
        emit autoReconnectChanged();
        reconnectPort();
    } else if (m_reconnectTimer->isActive()) {
        m_reconnectTimer->stop();
        emit autoReconnectChanged();
    }
}

bool Session::reconnectPort()
{
    if (!m_device->port() || m_device->isConnecting() || m_device->isConnected() || m_device->blocked() || m_closing) {
        return false;
    }
    m_saveFolder = dataFolder();
    m_saveFileMask = preference(QStringLiteral("app.saveFileMask")).toString();
    if (m_saveFileMask.isEmpty())
        m_saveFileMask = kDefaultSaveFileMask;
    m_device->beginConnecting();
    return true;
}

void Session::onPortDisconnected()
{
    // The next attempt comes a whole interval after the loss.
    if (m_reconnectTimer && m_reconnectTimer->isActive())
        m_reconnectTimer->start();
    checkClosed();
}

void Session::onPortBlockedChanged()
{
    const bool blocked = m_device->blocked();
    if (blocked == m_portBlocked)
        return;
    m_portBlocked = blocked;
    if (blocked)
        blockClosing();
    else
        unblockClosing();
}

void Session::onPortConnected() { linkStationChannel(); }

bool Session::startTelemetry()
{
    Telemetry* telemetry = Telemetry::createFromPort(m_vars, m_device->port());
    if (!telemetry)
        return false;
    const kest::Value hasTimeSeries = m_device->port()->deviceInfo().get(kest::Value::fromStatic("hasTimeSeries"));
    const bool keepsSeries = hasTimeSeries.type() == kest::Value::TypeBoolean && hasTimeSeries.toBool(false);
    const bool autoSave = keepsSeries && preference(QStringLiteral("app.autoSave")).toBool();
    // A capture that was being saved goes on being saved when the device
    // comes back (a lost connection, a reconnect): the new capture gets a
    // file of its own beside the one it follows, else a night's logging
    // would end up unsaved without a word.
    const QString previousPath = m_telemetry && telemetry != m_telemetry ? m_telemetry->path() : QString();
    const bool continues = keepsSeries && !previousPath.isEmpty();
    if (autoSave || continues) {
        // The journal starts before the telemetry is shown, so that it holds
        // every point from the first.
        const QString folder = continues ? QFileInfo(previousPath).absolutePath() : m_saveFolder;
        const QString requested = makeSavePathIn(folder, telemetry);
        const LogEntryVector entries = m_log->entriesSince(telemetry->startTimeLocal());
        telemetry->setPath(m_fileThread->writeNewJournal(requested, telemetry, entries));
        addPendingWrite();
    } else {
        QMetaObject::invokeMethod(m_fileThread, &FileThread::closeJournal, Qt::QueuedConnection);
    }
    if (telemetry != m_telemetry) {
        delete m_telemetry;
        m_telemetry = telemetry;
        // A capture not journaled has no file: the host hears of an empty
        // path.
        if (m_host)
            m_host->sessionFileOpened(telemetry->path());
        emit telemetryChanged();
        // Counted from the new capture's start, and stored in its file.
        if (continues) {
            m_log->appendInfo(
                QStringLiteral("Capture continues in %1 (after %2)")
                    .arg(QDir::toNativeSeparators(telemetry->path()), QDir::toNativeSeparators(previousPath)),
                true);
        }
    }
    return true;
}

void Session::stopTelemetry()
{
    if (!m_telemetry)
        return;
    QMetaObject::invokeMethod(m_fileThread, &FileThread::closeJournal, Qt::QueuedConnection);
    delete m_telemetry;
    m_telemetry = nullptr;
    emit telemetryChanged();
}

void Session::linkStationChannel()
{
    const QString address = m_device->address();
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return;
    bool isNumber = false;
    const int port = address.mid(colon + 1).toInt(&isNumber, 10);
    if (!isNumber || port < kFirstChannelPort || port > kLastChannelPort || !m_deviceInfo->hasTimeSeries() ||
        !m_telemetry) {
        return;
    }
    Session* station =
        m_host ? m_host->sessionByTitle(address.left(colon) + QLatin1Char(':') + QString::number(kStationPort))
               : nullptr;
    if (!station || !station->telemetry() || !station->telemetry()->capturing())
        return;
    const kest::Value type = station->telemetry()->deviceInfo().get(kest::Value::fromStatic("type"));
    if (!type.isString() || QtValue::toString(type) != kStationType)
        return;
    const QByteArray channel = QByteArray::number(port - kFirstChannelPort + 1);
    const struct {
        const char* figure;
        const char* linkedAs;
    } figures[] = {{"freq", "Freq"}, {"adev", "ADev"}};
    const char* spans[] = {"1s", "10s", "100s", "1000s", "10000s"};
    for (const auto& figure : figures) {
        for (const char* span : spans) {
            const QByteArray name = QByteArray(figure.figure) + "_ch" + channel + '_' + span;
            m_telemetry->addLinkedParameter(station->telemetry()->findParameterByName(name),
                                            QByteArray(figure.linkedAs) + '_' + span);
        }
    }
}

// ---- saving and exporting ----

QString Session::makeSavePath(const Telemetry* t) const { return makeSavePathIn(m_saveFolder, t); }

QString Session::makeSavePathIn(const QString& folder, const Telemetry* t) const
{
    QString mask = m_saveFileMask;
    mask.replace(QLatin1Char('\\'), QLatin1Char('_'));
    mask.replace(QLatin1Char('/'), QLatin1Char('_'));
    return t->makeFileName(QDir::cleanPath(QStringLiteral("%1/%2").arg(folder, mask)));
}

void Session::addPendingWrite()
{
    if (m_pendingWrites++ == 0)
        emit fileIsWritingChanged();
}

void Session::saveTelemetry()
{
    if (!m_telemetry || !m_telemetry->path().isEmpty())
        return;
    const QString requested = makeSavePath(m_telemetry);
    const LogEntryVector entries = m_log->entriesSince(m_telemetry->startTimeLocal());
    const QString path = m_fileThread->writeNewJournal(requested, m_telemetry, entries);
    addPendingWrite();
    m_telemetry->setPath(path);
    if (m_host)
        m_host->sessionFileOpened(m_telemetry->path());
}

bool Session::moveTelemetry(const QString& path)
{
    if (!m_device->port() || !m_telemetry)
        return false;
    QString newPath = path;
    const QString suffix = QFileInfo(m_telemetry->path()).suffix();
    if (QFileInfo(newPath).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        newPath += QLatin1Char('.') + suffix;
    if (!m_fileThread->moveJournal(newPath))
        return false;
    m_telemetry->setPath(newPath);
    return true;
}

void Session::exportTelemetry(const QString& path)
{
    if (m_closing || !m_telemetry)
        return;
    QString target = path;
    if (QDir::isRelativePath(target) && target.compare(kClipboardPath, Qt::CaseInsensitive) != 0)
        target = dataFolder() + QLatin1Char('/') + target;
    exportTo(m_telemetry, false, target, true);
}

void Session::exportDataSeries(const TelemetrySeries* data, const QString& path)
{
    exportDataSeriesRange(data, 0, 0, path);
}

void Session::exportDataSeriesRange(const TelemetrySeries* data, double x1, double x2, const QString& path)
{
    if (m_closing || !data || QFileInfo(path).isDir())
        return;
    if (x1 >= x2) {
        x1 = data->minX();
        x2 = data->maxX();
    }
    auto* telemetry = new Telemetry;
    TelemetrySeries* copy = data->copyRange(0, data->name(), x1, x2, 0);
    telemetry->setStartTime(copy->startDate());
    telemetry->insertSeries(copy);
    exportTo(telemetry, true, path, false);
}

void Session::exportTo(Telemetry* telemetry, bool isCopy, QString path, bool withLog)
{
    if (QFileInfo(path).isDir()) {
        if (isCopy)
            delete telemetry;
        return;
    }
    int kind = TelemetryWriter::KindCsv;
    if (!TelemetryWriter::kindForSuffix(QFileInfo(path).suffix(), kind)) {
        kind = TelemetryWriter::KindCsv;
        if (path.compare(kClipboardPath, Qt::CaseInsensitive) != 0)
            path += QStringLiteral(".csv");
    }
    const LogEntryVector entries = withLog && kind == TelemetryWriter::KindDatabase
                                       ? m_log->entriesSince(telemetry->startTimeLocal())
                                       : LogEntryVector();
    m_fileThread->exportTelemetry(telemetry, entries, path, kind, isCopy);
    addPendingWrite();
}

// ---- file sessions ----

void Session::openFile(const QUrl& url)
{
    if (m_closing)
        return;
    setTitle(QFileInfo(url.toLocalFile()).fileName());
    blockClosing();
    m_openingPath = url.toLocalFile();
    emit openingFile(url);
    m_fileIsOpening = true;
    emit fileIsOpeningChanged();
}

void Session::onFileOpened(Telemetry* telemetry)
{
    if (m_tearingDown) {
        delete telemetry;
        return;
    }
    m_openingPath.clear();
    if (telemetry && telemetry != m_telemetry) {
        delete m_telemetry;
        m_telemetry = telemetry;
        if (m_host)
            m_host->sessionFileOpened(telemetry->path());
        emit telemetryChanged();
    }
    m_fileIsOpening = false;
    emit fileIsOpeningChanged();
    unblockClosing();
    // A close asked for while the file was opening ends now.
    checkClosed();
}

void Session::onFileOpenedLog(const LogEntryVector& entries)
{
    if (m_tearingDown)
        return;
    if (m_telemetry)
        m_log->loadEntries(m_telemetry->startTimeLocal(), entries);
}

void Session::onFileOpenFailed(const QUrl& path, const QtValue& err)
{
    if (m_tearingDown)
        return;
    const QString local = path.toLocalFile();
    const QString message = QString::fromUtf8(err.value().errorMessage());
    m_openingPath.clear();
    m_log->append(QStringLiteral("Failed to open %1: %2").arg(local, message), kOpenFailedAttributes, 1);
    emit showError(QStringLiteral("Open Failed"), message, local);
    m_fileIsOpening = false;
    emit fileIsOpeningChanged();
    unblockClosing();
    checkClosed();
}

// The file opened without some of what it holds: the user is told what and
// why, as of a file that failed to open. Not in the session's log: an
// opened database file keeps that log, and would gain a line each time it
// is opened.
void Session::onFileOpenedWithOmissions(const QUrl& path, const QStringList& omissions)
{
    if (m_tearingDown || m_closing)
        return;
    emit showError(QStringLiteral("Data Left Out"), omissions.join(QLatin1Char('\n')), path.toLocalFile());
}

// The telemetry has no file after all: it shows unsaved again, and saving
// can be tried anew.
void Session::onJournalFailed(const QString& path)
{
    if (m_tearingDown || !m_telemetry || m_telemetry->path() != path)
        return;
    m_telemetry->setPath(QString());
}

void Session::onFileWrote(const QString& path, int status)
{
    if (m_tearingDown)
        return;
    if (m_pendingWrites > 0 && --m_pendingWrites == 0)
        emit fileIsWritingChanged();
    if (status != kest::StatusOk && !m_closing) {
        const QString title = QStringLiteral("Write Failed");
        switch (status) {
        case kest::StatusUnsupported:
            emit showError(title, QStringLiteral("File could not be written to disk"),
                           QStringLiteral("Unsupported format: .") + QFileInfo(path).suffix());
            break;
        case kest::StatusDirectoryNotFound:
        case kest::StatusReadonlyParameter:
            emit showError(title, QStringLiteral("Failed to create file"), path);
            break;
        case kest::StatusInvalidParameter:
            emit showError(title, QStringLiteral("Driftscope export unavailable"),
                           QStringLiteral("No phase or frequency found in telemetry"));
            break;
        default:
            emit showError(title, QStringLiteral("Failed to write file"), path);
            break;
        }
    }
    checkClosed();
}
