/*
 * Keeps a session's console log as a list model: append splits text into lines and echoes each to
 * the application log. It adds the lines within the recording level as rows and, unless they are
 * marked NotStored, emits them as storeMessage with times shifted to the telemetry's start.
 * archiveAll and unarchiveAll move rows between the visible list and an archive, and entriesSince
 * and loadEntries read and replace both. Device announcements are also kept in a numbered,
 * size-bounded map that scripts read by id on the log's thread. That map is emptied whenever the
 * session's telemetry changes.
 */
#include "session/SessionLog.h"

#include "session/Session.h"
#include "session/Telemetry.h"

#include <QSaveFile>
#include <QThread>
#include <QtDebug>

namespace {

// The announcement buffer is the log's only bounded store.
constexpr qsizetype kMaxAnnouncements = 1000000;
// A cap on the summed size of the buffered announcements; onAnnouncement evicts until both this
// and the count cap hold.
constexpr qint64 kMaxAnnouncementBytes = 16777216;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Walks back over any white space, so "ok \r" becomes "ok"; an empty or all-blank text gives an
// empty string.
QString stripTrailingSpace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Every line feed splits, empty parts included; each part loses its trailing
// blanks and carriage return.
QStringList splitLines(const QString& text)
{
    // Example: "a\r\nb\n" gives "a", "b" and a trailing empty part, so three rows; an empty text
    // still gives one empty part, so a split never yields zero parts.
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString& part : parts)
        part = stripTrailingSpace(part);
    return parts;
}

} // namespace

SessionLog::SessionLog(Session* session)
    : QAbstractListModel(session)
    , m_session(session)
    , m_startTime(QDateTime::currentDateTimeUtc())
{
    // A log without a session gets no wiring and never journals; its lines are named "Session[]".
    if (m_session) {
        // The device's own lines and announcements come through the session's
        // port controller, queued from the port's thread.
        if (DevicePortController* device = m_session->device()) {
            connect(device, &DevicePortController::announcement, this, &SessionLog::onAnnouncement);
            connect(device, &DevicePortController::logEntry, this, &SessionLog::append);
        }
        connect(m_session, &Session::telemetryChanged, this, &SessionLog::onTelemetryChanged);
        // Picks up a telemetry the session already holds, since no change signal will announce it.
        onTelemetryChanged();
    }
}

// Only later appends are filtered by the new level; rows already shown stay.
void SessionLog::setVerbosity(int verbosity)
{
    if (verbosity == m_verbosity)
        return;
    m_verbosity = verbosity;
    emit verbosityChanged();
}

void SessionLog::append(const QString& str, uint attributes, int verbosity)
{
    // Milliseconds since the log was made; every part of this text shares it.
    const qint64 timestamp = m_startTime.msecsTo(QDateTime::currentDateTimeUtc());

    const QStringList parts = splitLines(str);

    if (m_name.isEmpty())
        m_name = QStringLiteral("Session[%1]").arg(m_session ? m_session->title() : QString());

    for (const QString& part : std::as_const(parts)) {
        // The echo comes before the level filter, so errors always reach the application log and
        // lines below 4 do so even when the console drops them.
        if (attributes & LogAttributes::Error)
            qWarning("%s Log: %s", qUtf8Printable(m_name), qUtf8Printable(part));
        else if (verbosity < 4)
            qInfo("%s Log: %s", qUtf8Printable(m_name), qUtf8Printable(part));
    }

    // Lines above the recording level are neither shown nor emitted for the journal.
    if (verbosity > m_verbosity)
        return;

    const int first = int(m_visible.size());
    // parts is never empty, so the range first..first+n-1 is always valid.
    beginInsertRows(QModelIndex(), first, first + int(parts.size()) - 1);
    for (const QString& part : std::as_const(parts))
        m_visible.append(LogEntry{timestamp, attributes, verbosity, part});
    endInsertRows();

    // NotStored lines are shown but not emitted.
    if (attributes & LogAttributes::NotStored)
        return;
    const Telemetry* telemetry = m_session ? m_session->telemetry() : nullptr;
    if (telemetry == nullptr)
        return;
    // Shifts the time to count from the telemetry's start. Example: the log began at 10:00:00, the
    // telemetry at 10:00:05, and a line comes at 10:00:07; 7000 + (-5000) gives 2000. The whole
    // unsplit text is emitted.
    emit storeMessage(timestamp + telemetry->startTime().msecsTo(m_startTime), str, attributes, verbosity);
}

void SessionLog::appendError(const QString& str, bool storeIt)
{
    // Without storeIt the NotStored bit is added to the error bit.
    append(str, storeIt ? LogAttributes::Error : (LogAttributes::Error | LogAttributes::NotStored),
           LogVerbosity::Error);
}

void SessionLog::appendInfo(const QString& str, bool storeIt)
{
    append(str, storeIt ? 0 : LogAttributes::NotStored, LogVerbosity::Info);
}

void SessionLog::appendMessage(const QString& str, bool storeIt)
{
    append(str, storeIt ? 0 : LogAttributes::NotStored, LogVerbosity::Message);
}

// A flat list: any valid parent has no children.
int SessionLog::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_visible.size()); }

QVariant SessionLog::data(const QModelIndex& index, int role) const
{
    // Only column 0 and rows in range have data.
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_visible.size())
        return {};
    const LogEntry& entry = m_visible.at(index.row());
    switch (role) {
    case TimestampRole:
        // Stored times are offsets, so they are turned back into an absolute UTC time here.
        return m_startTime.addMSecs(entry.timestamp);
    case TimestrRole:
        return m_startTime.addMSecs(entry.timestamp).toLocalTime().toString(kTimeFormat);
    case TextRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.text;
    case AttributesRole:
        return entry.attributes;
    case VerbosityRole:
        return entry.verbosity;
    default:
        // Any other role, standard view roles included, logs a warning and yields nothing.
        qWarning("SessionLog: unrecognized role");
        return {};
    }
}

QVariant SessionLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the one horizontal header has titles.
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case TimestampRole:
        return QStringLiteral("Timestamp");
    case TimestrRole:
        return QStringLiteral("Formatted Time");
    case TextRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QStringLiteral("Text");
    case AttributesRole:
        return QStringLiteral("Attributes");
    case VerbosityRole:
        return QStringLiteral("Verbosity");
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionLog::roleNames() const
{
    return {
        {TimestampRole, "timestamp"},   {TimestrRole, "timestr"},     {TextRole, "text"},
        {AttributesRole, "attributes"}, {VerbosityRole, "verbosity"},
    };
}

void SessionLog::archiveAll()
{
    if (m_visible.isEmpty())
        return;
    // archivedChanged fires only on the change from an empty to a non-empty archive, since
    // archived() was already true otherwise.
    const bool wasEmpty = m_archive.isEmpty();
    beginRemoveRows(QModelIndex(), 0, int(m_visible.size()) - 1);
    // Appended behind older archived rows, so the archive stays oldest first.
    m_archive.append(m_visible);
    m_visible.clear();
    endRemoveRows();
    if (wasEmpty)
        emit archivedChanged();
}

void SessionLog::unarchiveAll()
{
    if (m_archive.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(m_archive.size()) - 1);
    // The visible rows go behind the archive and the lists are swapped, so the older archived rows
    // end up first. They are reported as inserted at rows 0 to archive size - 1, pushing the
    // visible rows down.
    m_archive.append(m_visible);
    m_visible.swap(m_archive);
    m_archive.clear();
    endInsertRows();
    emit archivedChanged();
}

void SessionLog::assertOwnThread() const
{
    // Q_ASSERT_X is compiled out of release builds, so there the check costs nothing and stops
    // nothing.
    Q_ASSERT_X(thread() == QThread::currentThread(), "SessionLog", "announcements are read off the log's thread");
}

quint64 SessionLog::nextAnnouncementId() const
{
    assertOwnThread();
    return m_nextAnnouncementId;
}

void SessionLog::onAnnouncement(const QByteArray& msg)
{
    assertOwnThread();
    // A line starting with '>' is logged at message level, any other at info level, both marked
    // Device, so they pass the same filter and journaling as any append.
    append(QString::fromUtf8(msg), LogAttributes::Device,
           msg.startsWith('>') ? LogVerbosity::Message : LogVerbosity::Info);
    // One that alone would overflow the buffer is logged but not kept, so
    // that the buffer stays bounded and the eviction below always ends.
    if (msg.size() > kMaxAnnouncementBytes)
        return;
    // The oldest (lowest id) entries are dropped until the count is below its cap and the new
    // message fits the byte cap. This ends, since an empty buffer always fits a message that
    // passed the check above.
    while (!m_announcements.isEmpty() &&
           (m_announcements.size() >= kMaxAnnouncements || m_announcementBytes + msg.size() > kMaxAnnouncementBytes)) {
        m_announcementBytes -= m_announcements.first().size();
        m_announcements.erase(m_announcements.begin());
    }
    // Oversized messages return before this, so they take no number and the ids stay gapless.
    m_announcements.insert(m_nextAnnouncementId++, msg);
    m_announcementBytes += msg.size();
}

void SessionLog::getAnnouncements(QList<QByteArray>& out, quint64 fromId) const
{
    assertOwnThread();
    out.clear();
    // lowerBound finds the first kept id at or above fromId, so an id already evicted starts at
    // the oldest kept one, and one at or past nextAnnouncementId gives an empty list.
    for (auto it = m_announcements.lowerBound(fromId); it != m_announcements.end(); ++it)
        out.append(it.value());
}

qint64 SessionLog::countAnnouncements(quint64 fromId) const
{
    assertOwnThread();
    return qint64(std::distance(m_announcements.lowerBound(fromId), m_announcements.end()));
}

void SessionLog::onTelemetryChanged()
{
    // The buffer empties on every telemetry change while the id counter keeps running, so ids held
    // by readers never point at newer entries.
    m_announcements.clear();
    m_announcementBytes = 0;
    Telemetry* telemetry = m_session ? m_session->telemetry() : nullptr;
    if (m_telemetry && m_telemetry != telemetry)
        disconnect(m_telemetry, &Telemetry::capturingChanged, this, &SessionLog::onCapturingChanged);
    m_telemetry = telemetry;
    if (telemetry == nullptr)
        return;
    // UniqueConnection keeps a telemetry that is announced again from getting a second connection.
    connect(telemetry, &Telemetry::capturingChanged, this, &SessionLog::onCapturingChanged, Qt::UniqueConnection);
    // A telemetry that is already capturing gets its start note here, since no capturingChanged
    // will come for it.
    if (telemetry->capturing())
        append(QStringLiteral("Capture started"), LogAttributes::Device, LogVerbosity::Info);
}

void SessionLog::onCapturingChanged()
{
    const Telemetry* telemetry = m_session ? m_session->telemetry() : nullptr;
    // Signals from a telemetry that is no longer the session's are ignored, and only the change to
    // not capturing is noted.
    if (telemetry == nullptr || sender() != telemetry || telemetry->capturing())
        return;
    append(QStringLiteral("Capture stopped"), LogAttributes::Device, LogVerbosity::Info);
}

LogEntryVector SessionLog::entriesSince(const QDateTime& start) const
{
    // Example: start 3 s after the log's start gives offset 3000; an entry at 3500 comes out at
    // 500, and one at 2900 is left out.
    const qint64 offset = m_startTime.msecsTo(start);
    qsizetype firstArchived = m_archive.size();
    // Both scans assume ascending time stamps: the archive is walked back from its end and the
    // visible rows forward from their start.
    while (firstArchived > 0 && m_archive.at(firstArchived - 1).timestamp >= offset)
        --firstArchived;
    qsizetype firstVisible = 0;
    while (firstVisible < m_visible.size() && m_visible.at(firstVisible).timestamp < offset)
        ++firstVisible;

    LogEntryVector result = m_archive.mid(firstArchived);
    result.append(m_visible.mid(firstVisible));
    if (offset != 0) {
        for (LogEntry& entry : result)
            entry.timestamp -= offset;
    }
    return result;
}

void SessionLog::loadEntries(const QDateTime& start, const LogEntryVector& entries)
{
    // A reset rather than removals, since rows, archive and time origin all change at once.
    beginResetModel();
    const bool wasArchived = !m_archive.isEmpty();
    m_archive.clear();
    m_visible.clear();
    for (const LogEntry& entry : entries) {
        // Entries with line feeds are split into rows sharing one time stamp, as append would have
        // shown them.
        if (!entry.text.contains(QLatin1Char('\n'))) {
            m_visible.append(entry);
            continue;
        }
        for (const QString& part : splitLines(entry.text))
            m_visible.append(LogEntry{entry.timestamp, entry.attributes, entry.verbosity, part});
    }
    // The announcement buffer and the recording level are left as they were.
    m_startTime = start;
    endResetModel();
    if (wasArchived)
        emit archivedChanged();
}

bool SessionLog::saveToFile(const QString& filepath, int maxFileVerbosity, bool showTimestamps)
{
    // Written beside the target and put in its place only when every byte
    // went out: a failed save leaves an existing file as it was.
    QSaveFile file(filepath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Saved logs end their lines in CR LF on every platform, so the line end
    // is written here rather than left to a text mode.
    constexpr qsizetype kChunk = 1 << 16;
    // Text is gathered into roughly 64 KiB chunks; the reserve leaves room for the line that
    // crosses the threshold.
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    const auto flush = [&file, &chunk] {
        // A short write counts as failure; the chunk is emptied either way.
        const bool written = file.write(chunk) == chunk.size();
        chunk.clear();
        return written;
    };
    // Only visible rows are saved; archived ones are not.
    for (const LogEntry& entry : std::as_const(m_visible)) {
        if (entry.verbosity > maxFileVerbosity)
            continue;
        if (showTimestamps) {
            chunk += m_startTime.addMSecs(entry.timestamp).toLocalTime().toString(kTimeFormat).toUtf8();
            chunk += " | ";
        }
        chunk += entry.text.toUtf8();
        chunk += "\r\n";
        // Returning without commit leaves QSaveFile to discard its temporary file.
        if (chunk.size() >= kChunk && !flush())
            return false;
    }
    // An empty last chunk writes 0 bytes, which matches its size and counts as success.
    if (!flush())
        return false;
    return file.commit();
}
