#include "session/SessionLog.h"

#include "session/Session.h"

#include <QtDebug>

namespace {

QString stripTrailingSpace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

SessionLog::SessionLog(Session* session)
    : QAbstractListModel(session)
    , m_session(session)
    , m_startTime(QDateTime::currentDateTimeUtc())
{}

void SessionLog::setVerbosity(int verbosity)
{
    if (verbosity == m_verbosity)
        return;
    m_verbosity = verbosity;
    emit verbosityChanged();
}

void SessionLog::append(const QString& str, uint attributes, int verbosity)
{
    const qint64 timestamp = m_startTime.msecsTo(QDateTime::currentDateTimeUtc());

    QStringList parts = str.split(QLatin1Char('\n'));
    for (QString& part : parts)
        part = stripTrailingSpace(part);

    if (m_name.isEmpty())
        m_name = QStringLiteral("Session[%1]").arg(m_session ? m_session->title() : QString());

    for (const QString& part : std::as_const(parts)) {
        if (attributes & LogAttributes::Error)
            qWarning("%s Log: %s", qUtf8Printable(m_name), qUtf8Printable(part));
        else if (verbosity < 4)
            qInfo("%s Log: %s", qUtf8Printable(m_name), qUtf8Printable(part));
    }

    if (verbosity > m_verbosity)
        return;

    const int first = int(m_visible.size());
    beginInsertRows(QModelIndex(), first, first + int(parts.size()) - 1);
    for (const QString& part : std::as_const(parts))
        m_visible.append(LogEntry{timestamp, attributes, verbosity, part});
    endInsertRows();
}

void SessionLog::appendError(const QString& str, bool storeIt)
{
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

int SessionLog::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_visible.size()); }

QVariant SessionLog::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_visible.size())
        return {};
    const LogEntry& entry = m_visible.at(index.row());
    switch (role) {
    case TimestampRole:
        return m_startTime.addMSecs(entry.timestamp);
    case TimestrRole:
        return m_startTime.addMSecs(entry.timestamp).toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case TextRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.text;
    case AttributesRole:
        return entry.attributes;
    case VerbosityRole:
        return entry.verbosity;
    default:
        qWarning("SessionLog: unrecognized role");
        return {};
    }
}

QVariant SessionLog::headerData(int section, Qt::Orientation orientation, int role) const
{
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
