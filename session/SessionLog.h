#pragma once

// The user-visible log of one session: a list model of LogEntry rows that
// the console shows. Every appended line is also echoed into the application
// log (errors as warnings, lines below debugging level as info), whatever
// the recording level; lines above the recording level are not kept.

#include "device/LogEntry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class Session;
class Telemetry;

class SessionLog : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int verbosity READ verbosity WRITE setVerbosity NOTIFY verbosityChanged)
    Q_PROPERTY(bool archived READ archived NOTIFY archivedChanged)

public:
    enum Roles {
        TimestampRole = Qt::UserRole, // 256: the entry's time as a UTC date-time
        TimestrRole,                  // 257: the same in local time, "yyyy-MM-dd hh:mm:ss"
        TextRole,                     // 258
        AttributesRole,               // 259
        VerbosityRole,                // 260
    };

    // session: the parent and owner.
    explicit SessionLog(Session* session);

    int verbosity() const { return m_verbosity; }
    void setVerbosity(int verbosity);

    // The origin of the entry time stamps (UTC, the moment of construction).
    QDateTime startTime() const { return m_startTime; }
    // The rows, oldest first.
    const LogEntryVector& entries() const { return m_visible; }
    // True while archiveAll has hidden at least one entry.
    bool archived() const { return !m_archive.isEmpty(); }

    // The buffer of the device's unsolicited announcements: numbered without
    // gaps, only the oldest are evicted, so it always holds a run of
    // consecutive numbers ending just below nextAnnouncementId(). The buffer
    // belongs to the log's own (GUI) thread: scripts on workers cross to it,
    // and debug builds assert that they did.
    quint64 nextAnnouncementId() const;
    // The buffered announcements numbered fromId or later, oldest first.
    void getAnnouncements(QList<QByteArray>& out, quint64 fromId) const;
    qint64 countAnnouncements(quint64 fromId) const;

    // The archived and visible entries from start on, their time stamps
    // counted from start; used to seed a new journal and by exports.
    LogEntryVector entriesSince(const QDateTime& start) const;
    // Replaces the whole log by stored entries (of an opened file), whose
    // time stamps count from start; no recording level, nothing journaled.
    void loadEntries(const QDateTime& start, const LogEntryVector& entries);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // The one way in. The text is split at every line feed (empty parts
    // kept) and trailing white space is stripped from each part; all parts
    // share one time stamp and arrive as one insertion.
    void append(const QString& str, uint attributes, int verbosity);
    // Verbosity 1 with the error bit; not journaled unless storeIt.
    void appendError(const QString& str, bool storeIt = false);
    // Verbosity 3; not journaled unless storeIt.
    void appendInfo(const QString& str, bool storeIt = false);
    // Verbosity 2; not journaled unless storeIt.
    void appendMessage(const QString& str, bool storeIt = false);
    // Hides every row in the archive; the archive keeps them for entriesSince.
    void archiveAll();
    // Puts the archive back in front of the rows.
    void unarchiveAll();
    // Writes the rows up to maxFileVerbosity as UTF-8 lines ending in CR LF,
    // each prefixed by its local time and " | " when showTimestamps, in place
    // of the file once all is written. False when the file cannot be made,
    // written or put in place; an existing file then stays as it was.
    bool saveToFile(const QString& filepath, int maxFileVerbosity, bool showTimestamps = true);
    // An unsolicited line from the device: logged, and kept in the buffer.
    void onAnnouncement(const QByteArray& msg);

signals:
    void verbosityChanged();
    void archivedChanged();
    // An entry for the journal: timestamp in milliseconds since the
    // telemetry's start, the whole text as appended.
    void storeMessage(qint64 timestamp, QString str, uint attributes, int verbosity);

private slots:
    void onTelemetryChanged();
    void onCapturingChanged();

private:
    // Debug builds: the caller runs on the log's thread.
    void assertOwnThread() const;

    Session* m_session;
    // "Session[<title>]": made at the first append and kept, so that one
    // session's lines in the application log keep one name.
    QString m_name;
    QDateTime m_startTime;
    LogEntryVector m_archive;
    LogEntryVector m_visible;
    int m_verbosity = LogVerbosity::Info;
    quint64 m_nextAnnouncementId = 1;
    QMap<quint64, QByteArray> m_announcements;
    qint64 m_announcementBytes = 0;
    // The telemetry whose capture notes the log writes.
    QPointer<Telemetry> m_telemetry;
};
