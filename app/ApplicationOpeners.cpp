// The openers: a device address (with port ranges), one telemetry file,
// what is dropped on the window or named on the command line, and the two
// built-in pages. Each gives the id of the session it opened or found, 0
// when there is none. All run on the GUI thread.

#include "app/Application.h"

#include "app/packs/PackArchive.h"
#include "app/packs/PackManager.h"
#include "app/settings/Preferences.h"
#include "platform/Interaction.h"
#include "platform/PathCompare.h"
#include "session/TelemetryReader.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtDebug>

namespace {

// One address range opens at most this many ports.
constexpr int kMaxRangePorts = 10;
// At most this many telemetry files are open at a time.
constexpr int kMaxFileSessions = 50;
// Folders dropped are walked at most this deep, whatever links they hold.
constexpr int kMaxFolderDepth = 32;

// A session that shows a telemetry file (or is opening one).
bool isFileSession(const Session* session)
{
    return !session->device()->connectable() && (session->telemetry() || session->fileIsOpening());
}

// A size as the file manager shows one: "915 bytes", "12.3 KB", "5.3 MB",
// "1.0 GB" (powers of 1024).
QString packSizeText(quint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB"};
    double size = double(bytes) / 1024.0;
    int unit = 0;
    while (size >= 1024.0 && unit < 2) {
        size /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(size, 'f', 1), QLatin1String(units[unit]));
}

} // namespace

// ---- device sessions ----

int Application::openDevice(const QString& address, uint detectHint, bool useFactoryMode, bool visible)
{
    // Blanks around an address (pasted text) never make a second session
    // for the same device.
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return 0;

    {
        QMutexLocker lock(&m_sessionMutex);
        for (Session* session : std::as_const(m_sessions)) {
            if (!session->device()->matchesAddress(trimmed))
                continue;
            const qint64 hint = session->vars()->value(QStringLiteral("connection.detectHint")).toInt64(0);
            if (hint != qint64(detectHint))
                return 0;
            // An idle port is sent to the address again, perhaps written
            // with other serial settings; the tab shows the new text.
            if (session->device()->reconnectTo(trimmed))
                session->setTitle(trimmed);
            session->setVisible(session->visible() || visible);
            return session->sessionId();
        }
    }

    // A range of TCP ports: host:N-M (a host with "-" in its name is none).
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    const qsizetype dash = trimmed.indexOf(QLatin1Char('-'));
    if (colon > 0 && colon < dash) {
        bool firstOk = false;
        bool lastOk = false;
        const int first = trimmed.mid(colon + 1, dash - colon - 1).toInt(&firstOk, 10);
        const int last = trimmed.mid(dash + 1).toInt(&lastOk, 10);
        if (firstOk && lastOk) {
            if (first > last)
                return 0;
            const QString host = trimmed.left(colon);
            int id = 0;
            // port - first, not first + kMaxRangePorts: a first port near the
            // largest int must not overflow.
            for (int port = first; port > 0 && port <= last && port < 65536 && port - first < kMaxRangePorts; ++port) {
                m_announcePortsOpened = false;
                id = openDevice(host + QLatin1Char(':') + QString::number(port), detectHint, useFactoryMode, visible);
                m_announcePortsOpened = true;
            }
            if (id > 0)
                emit portOpened(trimmed);
            return id;
        }
    }

    Session* session = createSession(trimmed, QStringLiteral("TabDevice.qml"), true);
    session->openDevice(trimmed, detectHint, useFactoryMode);
    session->setAutoReconnect(true);
    session->setVisible(visible);
    addSession(session);
    if (m_announcePortsOpened)
        emit portOpened(trimmed);
    return session->sessionId();
}

// ---- file sessions ----

int Application::openFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return 0;
    const QString path = url.toLocalFile();
    int fileSessions = 0;
    {
        QMutexLocker lock(&m_sessionMutex);
        for (Session* session : std::as_const(m_sessions)) {
            if (!isFileSession(session))
                continue;
            ++fileSessions;
            // A file still opening counts too: two quick requests for one
            // file give one session.
            if (platform::samePath(session->filePath(), path)) {
                session->setVisible(true);
                return session->sessionId();
            }
        }
    }
    if (fileSessions >= kMaxFileSessions) {
        qWarning("Open file limit reached: Skipping %s", qUtf8Printable(QFileInfo(path).fileName()));
        return 0;
    }
    Session* session = createSession(url.fileName(QUrl::FullyDecoded), QStringLiteral("TabFile.qml"), true);
    addSession(session);
    session->openFile(url);
    return session->sessionId();
}

bool Application::isFileShown(const QString& path) const
{
    QMutexLocker lock(&m_sessionMutex);
    for (const Session* session : std::as_const(m_sessions)) {
        if (isFileSession(session) && platform::samePath(session->filePath(), path))
            return true;
    }
    return false;
}

int Application::openFiles(const QList<QUrl>& urls)
{
    OpenWalk walk;
    const int first = openFilesIn(urls, walk, 0);
    // Packs found inside folders are offered together, once the walk is
    // done; nothing is installed that the user did not see.
    if (!walk.foundArchives.isEmpty())
        installArchives(walk.foundArchives);
    // A dropped folder has no page to show that it held nothing.
    if (!walk.emptyFolders.isEmpty()) {
        QStringList lines;
        for (const QString& folder : std::as_const(walk.emptyFolders))
            lines.append(QStringLiteral("Nothing in \"%1\" could be opened").arg(QDir::toNativeSeparators(folder)));
        platform::showCritical(QStringLiteral("Open Failed"), lines.join(QLatin1Char('\n')));
    }
    return first;
}

int Application::openFilesIn(const QList<QUrl>& urls, OpenWalk& walk, int depth)
{
    int first = 0;
    for (const QUrl& url : urls) {
        if (!url.isValid() || !url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        int id = 0;
        if (info.isDir()) {
            const int openable = walk.openable;
            const qsizetype visited = walk.visited.size();
            id = openFolder(info, walk, depth);
            // Walked now (not met before) and nothing to open inside.
            if (depth == 0 && walk.visited.size() > visited && walk.openable == openable)
                walk.emptyFolders.append(info.filePath());
        } else if (info.suffix().compare(QStringLiteral("opz"), Qt::CaseInsensitive) == 0) {
            const QString archive = info.canonicalFilePath();
            if (archive.isEmpty()) {
                // A dangling link or a file gone meanwhile: nothing to install.
            } else if (depth == 0) {
                ++walk.openable;
                installArchives({archive});
            } else {
                ++walk.openable;
                walk.foundArchives.append(archive);
            }
        } else if (TelemetryReader::isTelemetryFile(info.fileName())) {
            ++walk.openable;
            if (!isFileShown(info.filePath()))
                id = openFile(url);
        }
        if (first == 0)
            first = id;
    }
    return first;
}

int Application::openFolder(const QFileInfo& folder, OpenWalk& walk, int depth)
{
    // A link back to a folder on the way (or any folder met before) is not
    // walked again, and the depth is bounded whatever the links do.
    const QString canonical = folder.canonicalFilePath();
    if (canonical.isEmpty() || depth >= kMaxFolderDepth || walk.visited.contains(canonical))
        return 0;
    walk.visited.insert(canonical);

    const QDir dir(canonical);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Readable,
                                                    QDir::Name | QDir::IgnoreCase | QDir::DirsLast);
    QList<QUrl> urls;
    urls.reserve(entries.size());
    for (const QFileInfo& entry : entries) {
        const QString path = entry.canonicalFilePath();
        if (!path.isEmpty())
            urls.append(QUrl::fromLocalFile(path));
    }
    return openFilesIn(urls, walk, depth + 1);
}

void Application::installArchives(const QStringList& archives)
{
    QList<PackOffer> offers;
    for (const QString& archive : archives) {
        const PackArchiveSummary summary = readPackArchiveSummary(archive);
        if (!summary.result.isEmpty()) {
            // Logged and told: an archive dropped or named on the command
            // line has no page to show the reason on.
            qWarning("%s not installed: %s", qUtf8Printable(archive), qUtf8Printable(summary.result));
            reportPackInstall({QFileInfo(archive).fileName(), QString(), QString(), archive}, false, summary.result);
            continue;
        }
        offers.append({summary.name, summary.version, summary.description, archive, summary.unpackedBytes});
    }
    if (offers.isEmpty() || !m_packManager || !confirmPacks(offers))
        return;
    // The installer logs every outcome; the user hears of each.
    for (const PackOffer& offer : std::as_const(offers)) {
        const QString result = m_packManager->install(offer.source);
        const bool success = result.isEmpty();
        reportPackInstall(offer, success, success ? QString::fromUtf8(kPackInstalledText) : result);
    }
}

void Application::reportPackInstall(const PackOffer& offer, bool success, const QString& text) const
{
    if (m_packReporter)
        m_packReporter(offer, success, text);
    else
        showPackInstallResult(offer, success, text);
}

void Application::showPackInstallResult(const PackOffer& offer, bool success, const QString& text)
{
    const QString title = QStringLiteral("Install Device Support Pack");
    const QString pack = offer.version.isEmpty() ? offer.name : offer.name + QLatin1Char(' ') + offer.version;
    const QString message = QStringLiteral("%1\n\n%2").arg(pack, text);
    if (success)
        platform::showInformation(title, message);
    else
        platform::showCritical(title, message);
}

QVariantMap Application::installPack(const QString& path)
{
    const QString declined = QStringLiteral("declined");
    const QString result = QStringLiteral("result");
    const PackArchiveSummary summary = readPackArchiveSummary(path);
    if (!summary.result.isEmpty()) {
        qWarning("%s not installed: %s", qUtf8Printable(path), qUtf8Printable(summary.result));
        return {{declined, false}, {result, summary.result}};
    }
    if (!m_packManager ||
        !confirmPacks({{summary.name, summary.version, summary.description, path, summary.unpackedBytes}}))
        return {{declined, true}};
    return {{declined, false}, {result, m_packManager->install(path)}};
}

bool Application::confirmPacks(const QList<PackOffer>& offers) const
{
    const bool accepted = m_packConfirmer ? m_packConfirmer(offers) : askToInstallPacks(offers);
    if (!accepted) {
        for (const PackOffer& offer : offers)
            qInfo("%s not installed: declined", qUtf8Printable(offer.source));
    }
    return accepted;
}

QString Application::packQuestion(const QList<PackOffer>& offers)
{
    QString text = offers.size() == 1 ? QStringLiteral("Install this device support pack?")
                                      : QStringLiteral("Install these device support packs?");
    for (const PackOffer& offer : offers) {
        text += QStringLiteral("\n\nPack: %1\nVersion: %2\nUnpacked size: %3")
                    .arg(offer.name, offer.version, packSizeText(offer.unpackedBytes));
        if (!offer.description.isEmpty())
            text += QLatin1Char('\n') + offer.description;
        text += QStringLiteral("\nFrom: ") + QDir::toNativeSeparators(offer.source);
    }
    text += QStringLiteral("\n\nA pack runs its own scripts in the program. It takes effect at the next start.");
    return text;
}

bool Application::askToInstallPacks(const QList<PackOffer>& offers)
{
    return platform::askYesNo(QStringLiteral("Install Device Support Pack"), packQuestion(offers));
}

// ---- built-in pages ----

int Application::openOverview()
{
    QMutexLocker lock(&m_sessionMutex);
    if (m_overviewSession && m_overviewSession->visible())
        return m_overviewSession->sessionId();
    if (!m_overviewSession) {
        m_overviewSession = createSession(QStringLiteral("Overview"), QStringLiteral("TabOverview.qml"), true);
        addSession(m_overviewSession);
    }
    m_overviewSession->setVisible(true);
    if (m_preferences)
        m_preferences->set(QStringLiteral("app.ateMode"), true);
    emit ateModeChanged();
    return m_overviewSession->sessionId();
}

int Application::openPreferences()
{
    QMutexLocker lock(&m_sessionMutex);
    if (!m_preferencesSession) {
        m_preferencesSession = createSession(QStringLiteral("Preferences"), QStringLiteral("TabPreferences.qml"), true);
        addSession(m_preferencesSession);
    }
    m_preferencesSession->setVisible(true);
    return m_preferencesSession->sessionId();
}
