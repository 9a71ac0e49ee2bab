/*
 * Keeps the program's sessions: createSession makes one with the next id and takes a read lock on
 * its lifetime lock for the listing, addSession appends it as a model row, and lookups by id,
 * title or criteria scan the list under the recursive session mutex. When a session closes, its
 * row goes at once and the listing's read lock is released. It is deleted only once its write lock
 * can be taken, right away or from a 50 ms retry timer. The destructor releases whatever is still
 * listed or waiting. The rest forwards to the version, log, pack, task and preference services, or
 * serves QML with clipboard and path helpers.
 */
#include "app/Application.h"

#include "app/AppLog.h"
#include "app/devices/AppDeviceServices.h"
#include "app/PathSupport.h"
#include "app/settings/Preferences.h"
#include "app/Version.h"
#include "qtvalue/QtValue.h"
#include "platform/PathCompare.h"
#include "platform/WidgetTheme.h"
#include "scripting/SessionLuaAPI.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QQmlApplicationEngine>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <string_view>
#include <utility>
#include <vector>

namespace {

// How often a closed session that a script still holds is tried again.
constexpr int kRemovalRetryMs = 50;

// The text of a criteria entry; a value that is no string counts as empty.
QString criterionText(const kest::Value& criteria, const char* key)
{
    return QtValue::toString(criteria.get(kest::Value::fromStatic(key)));
}

// The device tags a search may name, in the order they are tested, with the
// record field each reads.
enum TagField { Serial, Name, Part, Type, App, Firmware, HwRev, Platform, AuthMode };
// Each key is the criteria map's key and names the record field it filters; findSessions tests the
// tags in this order and stops at the first that fails, and "swRev" reads the firmware field.
constexpr std::pair<const char*, TagField> TagCriteria[] = {
    {"serial", Serial},  {"name", Name},   {"part", Part},         {"type", Type},         {"app", App},
    {"swRev", Firmware}, {"hwRev", HwRev}, {"platform", Platform}, {"authMode", AuthMode},
};

// Maps a tag to its DeviceInfo accessor; a value outside the enum gives an empty text.
QString recordField(const DeviceInfo& info, TagField field)
{
    switch (field) {
    case Serial:
        return info.serial();
    case Name:
        return info.name();
    case Part:
        return info.part();
    case Type:
        return info.type();
    case App:
        return info.app();
    case Firmware:
        return info.firmware();
    case HwRev:
        return info.hwRev();
    case Platform:
        return info.platform();
    case AuthMode:
        return info.authMode();
    }
    return {};
}

// The program's one instance: made by main, cleared by its destructor.
Application* theInstance = nullptr;

} // namespace

// Made with no parent on the first call; later calls return the same object until its destructor
// clears theInstance.
Application* Application::instance()
{
    if (!theInstance)
        theInstance = new Application;
    return theInstance;
}

// The engine has no parent and is deleted last by the destructor; the timer is a child and starts
// only when a closed session cannot yet be deleted.
Application::Application(QObject* parent) : QAbstractListModel(parent), m_engine(new QQmlApplicationEngine)
{
    QThread::currentThread()->setObjectName(QStringLiteral("Main"));
    m_removalTimer = new QTimer(this);
    m_removalTimer->setInterval(kRemovalRetryMs);
    connect(m_removalTimer, &QTimer::timeout, this, &Application::retryRemovals);
    // Scripts reach the sessions through us from now on.
    ScriptHost::install(this);
}

Application::~Application()
{
    // Only the object that instance() returns clears the pointer, so destroying another
    // Application leaves it alone.
    if (theInstance == this)
        theInstance = nullptr;
    ScriptHost::withdraw(this);
    // Device code must not reach the database and packs that go with us.
    DeviceServices::withdraw(m_deviceServices.get());
    // A run that never finalized (a test's) drops its store here.
    dropSettings();
    m_removalTimer->stop();
    QList<Session*> remaining;
    {
        QMutexLocker lock(&m_sessionMutex);
        for (Session* session : std::as_const(m_sessions)) {
            // Each listed session carries one read lock from createSession; dropping it lets the
            // write-lock attempt below succeed when no script holds the session.
            session->lifetimeLock().unlock(); // the listing's read lock
            remaining.append(session);
        }
        m_sessions.clear();
        // These already gave up the listing's lock in onSessionClosed, so they go straight to the
        // attempt.
        remaining.append(m_pendingRemovals);
        m_pendingRemovals.clear();
    }
    for (Session* session : std::as_const(remaining)) {
        // No signal of the session or its DeviceInfo reaches this object's slots while it is being
        // torn down.
        disconnect(session, nullptr, this, nullptr);
        disconnect(session->deviceInfo(), nullptr, this, nullptr);
        // Succeeds only when no read lock remains, that is, when no acquireSession caller still
        // holds it.
        if (session->lifetimeLock().tryLockForWrite()) {
            delete session;
        } else {
            // Freeing it would pull the session from under the script that
            // holds it; a leak at exit is the lesser harm.
            qWarning("Application: session %d is still in use and is left allocated", session->sessionId());
        }
    }
    delete m_engine;
}

QString Application::versionFull() { return Version::versionFull(); }
QString Application::versionLong() { return Version::versionLong(); }
QString Application::versionShort() { return Version::versionShort(); }
QString Application::versionBare() { return Version::versionBare(); }
QDateTime Application::compileDate() { return Version::compileDate(); }
QString Application::logPath() { return AppLog::logPath(); }

bool Application::ateMode() const
{
    QMutexLocker lock(&m_sessionMutex);
    // Read under the lock, since onSessionClosed may clear the overview pointer.
    return m_overviewSession && m_overviewSession->visible();
}

void Application::setDarkTheme(bool dark)
{
    // An unchanged value neither re-themes the widgets nor emits darkThemeChanged.
    if (dark == m_darkTheme)
        return;
    m_darkTheme = dark;
    platform::setWidgetTheme(dark);
    emit darkThemeChanged();
}

// ---- list model ----

int Application::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_sessions.size()); }

QVariant Application::data(const QModelIndex& index, int role) const
{
    QMutexLocker lock(&m_sessionMutex);
    // Only column 0 and rows inside the list give data; anything else gives an invalid QVariant.
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_sessions.size())
        return {};
    Session* session = m_sessions.at(index.row());
    switch (role) {
    case SessionRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit give the same Session pointer as SessionRole.
        return QVariant::fromValue(session);
    case VisibleRole:
        return session->visible();
    case DeviceAddressRole:
        return session->deviceInfo()->address();
    default:
        qWarning("Application: unrecognized role");
        return {};
    }
}

QVariant Application::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the one horizontal section has a title.
    if (section == 0 && orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole))
        return QStringLiteral("Session");
    return {};
}

QHash<int, QByteArray> Application::roleNames() const
{
    // The names QML delegates use for the three custom roles.
    return {{SessionRole, "session"}, {VisibleRole, "visible"}, {DeviceAddressRole, "deviceAddress"}};
}

// ---- registry ----

Session* Application::createSession(const QString& title, const QString& qmlSource, bool closable)
{
    int id;
    {
        // The counter is read and bumped under the lock: the first session gets 1, the next 2, and
        // no id comes back.
        QMutexLocker lock(&m_sessionMutex);
        id = m_nextSessionId++;
    }
    auto* session = new Session(id, this);
    session->setTitle(title);
    session->setQmlSource(qmlSource);
    if (!closable)
        session->setClosable(false);
    // Keeps QML's garbage collector from deleting a session it receives; deletion stays with
    // onSessionClosed and the destructor.
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    // While this is held, tryLockForWrite fails, so the session cannot be deleted until
    // onSessionClosed or the destructor releases it.
    session->lifetimeLock().lockForRead(); // the listing's lock
    connect(session, &Session::closed, this, &Application::onSessionClosed);
    connect(session, &Session::visibleChanged, this, &Application::onSessionVisibleChanged);
    connect(session->deviceInfo(), &DeviceInfo::addressChanged, this, &Application::onSessionDeviceAddressChanged);
    return session;
}

Session* Application::addSession(Session* session)
{
    QMutexLocker lock(&m_sessionMutex);
    // The row is the count before appending: with three sessions listed, the new one is row 3.
    const int row = int(m_sessions.size());
    beginInsertRows(QModelIndex(), row, row);
    m_sessions.append(session);
    endInsertRows();
    return session;
}

Session* Application::acquireSession(int id)
{
    // Ids start at 1, so 0 or less can never match; the lock is not taken for them.
    if (id <= 0)
        return nullptr;
    QMutexLocker lock(&m_sessionMutex);
    for (Session* session : std::as_const(m_sessions)) {
        if (session->sessionId() == id) {
            // Never blocks: removal only ever tries for the write lock.
            session->lifetimeLock().lockForRead();
            return session;
        }
    }
    return nullptr;
}

Session* Application::getSession(int id)
{
    if (id <= 0)
        return nullptr;
    QMutexLocker lock(&m_sessionMutex);
    for (Session* session : std::as_const(m_sessions)) {
        if (session->sessionId() == id)
            return session;
    }
    return nullptr;
}

namespace {

// An empty name means no pack was found; its path is dropped too, so both fields come back empty.
ScriptPack scriptPackOf(const PackInfo& pack) { return {pack.name, pack.name.isEmpty() ? QString() : pack.path}; }

} // namespace

ScriptPack Application::packByName(const QString& name) const
{
    // Without a pack manager (hosts without start-up) an empty ScriptPack is returned.
    return m_packManager ? scriptPackOf(m_packManager->packByName(name)) : ScriptPack{};
}

ScriptPack Application::packForDevice(const QString& deviceType) const
{
    return m_packManager ? scriptPackOf(m_packManager->packForDevice(deviceType)) : ScriptPack{};
}

Session* Application::findSessionByTitle(const QString& title)
{
    QMutexLocker lock(&m_sessionMutex);
    for (Session* session : std::as_const(m_sessions)) {
        // Case-insensitive, unlike sessionByTitle, which needs an exact match.
        if (session->title().compare(title, Qt::CaseInsensitive) == 0)
            return session;
    }
    return nullptr;
}

void Application::findSessions(const kest::Value& criteria, QList<int>& out)
{
    // An empty text sets no condition; the two flags below filter only when their value really is
    // a boolean.
    const QString address = criterionText(criteria, "address");
    const QString title = criterionText(criteria, "title");
    const QString path = criterionText(criteria, "path");
    const kest::Value connectable = criteria.get(kest::Value::fromStatic("isConnectable"));
    const kest::Value timeSeries = criteria.get(kest::Value::fromStatic("hasTimeSeries"));
    const bool byConnectable = connectable.type() == kest::Value::TypeBoolean;
    const bool byTimeSeries = timeSeries.type() == kest::Value::TypeBoolean;
    std::vector<std::pair<TagField, TagFilter>> tags;
    bool firmwareIsVersion = false;
    // Each non-empty tag text is parsed once, before the lock; whether the firmware filter is a
    // version comparison is kept for the loop below.
    for (const auto& [key, field] : TagCriteria) {
        const kest::Value text = criteria.get(kest::Value::fromStatic(key));
        if (!text.isString() || text.size() == 0)
            continue;
        tags.emplace_back(field, TagFilter::parse(std::string_view(text.chars(), size_t(text.size()))));
        if (field == Firmware)
            firmwareIsVersion = tags.back().second.kind() == TagFilter::Version;
    }

    // Held for the whole scan so the list cannot change under it.
    QMutexLocker lock(&m_sessionMutex);
    for (Session* session : std::as_const(m_sessions)) {
        const DeviceInfo* info = session->deviceInfo();
        const bool hasRecord = info->available();
        // With an address asked for, a session without a device record is left out.
        if (!address.isEmpty() && !(hasRecord && info->address().compare(address, Qt::CaseInsensitive) == 0))
            continue;
        if (!path.isEmpty() && !(session->telemetry() && platform::samePath(session->telemetry()->path(), path)))
            continue;
        if (!title.isEmpty() && session->title().compare(title, Qt::CaseInsensitive) != 0)
            continue;
        if (byConnectable && session->device()->connectable() != connectable.toBool(false))
            continue;
        // Unlike connectability, the time-series flag comes from the record, so a session without
        // one fails here.
        if (byTimeSeries && !(hasRecord && info->hasTimeSeries() == timeSeries.toBool(false)))
            continue;
        // With no tags every session passes; with tags a session needs its record, and the loop
        // stops at the first filter that fails.
        bool tagsMatch = tags.empty() || hasRecord;
        for (qsizetype i = 0; tagsMatch && i < qsizetype(tags.size()); ++i) {
            const auto& [field, filter] = tags[size_t(i)];
            QString value = recordField(*info, field);
            // A version compares the firmware's number, not its build notes.
            if (field == Firmware && firmwareIsVersion)
                value = value.section(QLatin1Char(','), 0, 0);
            const QByteArray utf8 = value.toUtf8();
            tagsMatch = filter.matches(std::string_view(utf8.constData(), size_t(utf8.size())));
        }
        if (!tagsMatch)
            continue;
        // Ids are appended; whatever out held already stays.
        out.append(session->sessionId());
    }
}

// ---- handlers ----

int Application::rowOf(const Session* session) const
{
    // A linear scan; the caller holds the session mutex.
    for (qsizetype row = 0; row < m_sessions.size(); ++row) {
        if (m_sessions.at(row) == session)
            return int(row);
    }
    return -1;
}

void Application::onSessionClosed()
{
    auto* session = qobject_cast<Session*>(sender());
    if (!session)
        return;
    {
        QMutexLocker lock(&m_sessionMutex);
        const int row = rowOf(session);
        // A session already taken out of the list returns here, so a second closed signal does
        // nothing.
        if (row < 0)
            return;
        beginRemoveRows(QModelIndex(), row, row);
        m_sessions.removeAt(row);
        endRemoveRows();
        if (session == m_preferencesSession)
            m_preferencesSession = nullptr;
        if (session == m_overviewSession) {
            m_overviewSession = nullptr;
            // The overview page returns at the next start only when it was
            // open at exit: closing it by hand turns the mode off.
            if (!m_closing) {
                if (m_preferences)
                    m_preferences->set(QStringLiteral("app.ateMode"), false);
                emit ateModeChanged();
            }
        }
    }
    // Released after the session mutex is let go; until then the write lock below could not
    // succeed.
    session->lifetimeLock().unlock(); // the listing's read lock
    if (session->lifetimeLock().tryLockForWrite()) {
        // deleteLater, since this slot runs from the session's own closed signal.
        session->deleteLater();
        return;
    }
    // A script still holds it: the timer tries again every 50 ms.
    m_pendingRemovals.append(session);
    m_removalTimer->start();
}

void Application::retryRemovals()
{
    // The index moves on only when an entry stays, because removeAt shifts the later ones down.
    for (qsizetype i = 0; i < m_pendingRemovals.size();) {
        Session* session = m_pendingRemovals.at(i);
        if (session->lifetimeLock().tryLockForWrite()) {
            m_pendingRemovals.removeAt(i);
            session->deleteLater();
        } else {
            ++i;
        }
    }
    // The timer stops once nothing waits, so it does not tick idle.
    if (m_pendingRemovals.isEmpty())
        m_removalTimer->stop();
}

void Application::onSessionDeviceAddressChanged()
{
    // The signal comes from the DeviceInfo, so the row is found through it; only the first session
    // using it is updated.
    auto* info = qobject_cast<DeviceInfo*>(sender());
    if (!info)
        return;
    QMutexLocker lock(&m_sessionMutex);
    for (qsizetype row = 0; row < m_sessions.size(); ++row) {
        if (m_sessions.at(row)->deviceInfo() == info) {
            const QModelIndex changed = index(int(row));
            // Only the address role is named, so views refresh just that value.
            emit dataChanged(changed, changed, {DeviceAddressRole});
            return;
        }
    }
}

void Application::onSessionVisibleChanged()
{
    auto* session = qobject_cast<Session*>(sender());
    QMutexLocker lock(&m_sessionMutex);
    // A sender that is no Session casts to null, and rowOf finds no row for it.
    const int row = rowOf(session);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {VisibleRole});
}

// ---- built-in pages and start-up ----

void Application::setPreferences(Preferences* preferences) { m_preferences = preferences; }

void Application::setPreferencesSession(Session* session)
{
    QMutexLocker lock(&m_sessionMutex);
    m_preferencesSession = session;
}

void Application::setOverviewSession(Session* session)
{
    QMutexLocker lock(&m_sessionMutex);
    m_overviewSession = session;
}

Session* Application::overviewSession() const
{
    QMutexLocker lock(&m_sessionMutex);
    return m_overviewSession;
}

Session* Application::preferencesSession() const
{
    QMutexLocker lock(&m_sessionMutex);
    return m_preferencesSession;
}

void Application::abortSessionTasks(int sessionId)
{
    // Without a task manager nothing is aborted.
    if (m_taskManager)
        m_taskManager->abortSession(sessionId, false);
}

void Application::sessionFileOpened(const QString& path) { emit fileOpened(path); }

QVariant Application::preference(const QString& key) const
{
    // Without preferences an invalid QVariant is returned.
    return m_preferences ? m_preferences->get(key) : QVariant();
}

QString Application::dataFolder() const { return PathSupport::dataFolder(); }

Session* Application::sessionByTitle(const QString& title) const
{
    QMutexLocker lock(&m_sessionMutex);
    for (Session* session : std::as_const(m_sessions)) {
        // An exact, case-sensitive comparison.
        if (session->title() == title)
            return session;
    }
    return nullptr;
}

// Every session gets its Lua interface as it is made; the session owns it.
QObject* Application::createSessionLuaApi(Session& session) { return new SessionLuaAPI(&session); }

// ---- static helpers ----

void Application::copyImageToClipboard(const QImage& image)
{
    // A null image leaves the clipboard untouched.
    if (image.isNull())
        return;
    QGuiApplication::clipboard()->setImage(image);
}

void Application::copyTextToClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString Application::resolvePath(const QString& path)
{
    if (!QDir::isRelativePath(path))
        return path;
    // Tried in this order: the user folder, the configuration folder, then the path relative to
    // the current directory; cleanPath folds "a/../b.lua" to "b.lua".
    const QString candidates[] = {
        QDir::cleanPath(PathSupport::userFolder() + QLatin1Char('/') + path),
        QDir::cleanPath(PathSupport::configFolder() + QLatin1Char('/') + path),
        QDir::cleanPath(path),
    };
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.exists())
            return info.canonicalFilePath();
    }
    // Not found anywhere: the text comes back as given, not cleaned.
    return path;
}
