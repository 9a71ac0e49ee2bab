#pragma once

// The user-visible log of one session: a list model of LogEntry rows that
// the console shows. Every appended line is also echoed into the application
// log (errors as warnings, lines below debugging level as info), whatever
// the recording level; lines above the recording level are not kept.

#include "device/LogEntry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>

class Session;

class SessionLog : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int verbosity READ verbosity WRITE setVerbosity NOTIFY verbosityChanged)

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

signals:
    void verbosityChanged();

private:
    Session* m_session;
    // "Session[<title>]": made at the first append and kept, so that one
    // session's lines in the application log keep one name.
    QString m_name;
    QDateTime m_startTime;
    LogEntryVector m_visible;
    int m_verbosity = LogVerbosity::Info;
};
