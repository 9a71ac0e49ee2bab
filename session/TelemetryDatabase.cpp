#include "session/TelemetryDatabase.h"

#include "platform/RegularFile.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlQuery>
#include <QUrl>
#include <QtEndian>

namespace {

const char* const kDriver = "QSQLITE";

// The tables in the order they are made. SeriesProperties declares STRING,
// which gives its name and value numeric affinity; readers turn the values
// back into text.
const char* const kSchema[] = {
    "CREATE TABLE DeviceInfo (deviceInfoId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, "
    "value TEXT DEFAULT (''));",
    "CREATE TABLE LogEntries (logEntryId INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL, "
    "text TEXT NOT NULL, verbosity INTEGER NOT NULL, attributes INTEGER NOT NULL);",
    "CREATE TABLE Properties (propertyId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, "
    "value TEXT DEFAULT (''));",
    "CREATE TABLE Series (seriesId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, "
    "valueType INTEGER NOT NULL DEFAULT (3), nativeUnits TEXT NOT NULL);",
    "CREATE TABLE SeriesProperties (seriesPropertyId INTEGER PRIMARY KEY, "
    "seriesId INTEGER REFERENCES Series (seriesId) ON DELETE CASCADE NOT NULL, name STRING NOT NULL, "
    "value STRING DEFAULT (''), UNIQUE (seriesId, name));",
    "CREATE TABLE SeriesData (seriesDataId INTEGER PRIMARY KEY AUTOINCREMENT, "
    "seriesId INTEGER REFERENCES Series (seriesId) ON DELETE CASCADE NOT NULL, x REAL NOT NULL, "
    "y REAL NOT NULL);",
};

// Files held open for writing by a store of this process, by canonical path.
QMutex liveFilesMutex;
QSet<QString>& liveFiles()
{
    static QSet<QString> files;
    return files;
}

// The path with its folder resolved, so that two spellings of one file meet;
// the file itself need not exist yet.
QString canonicalFilePath(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir(folder).filePath(info.fileName());
}

QSqlError storeError(const QString& message) { return QSqlError(QString(), message, QSqlError::ConnectionError); }

// The first bytes of a rollback journal's header.
constexpr char kJournalMagic[] = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
// The database header fields read before a journal is played back.
constexpr qsizetype kUserVersionOffset = 60;
constexpr qsizetype kApplicationIdOffset = 68;
constexpr qsizetype kHeaderBytes = 72;

// Nothing of anything but a regular file: a FIFO by the database's or
// its journal's name would hold the file thread in its open.
QByteArray leadingBytes(const QString& path, qsizetype count)
{
    QFile file(path);
    if (platform::openRegularFile(file) != platform::RegularFileOpen::Opened)
        return {};
    return file.read(count);
}

bool hasJournalHeader(const QString& path)
{
    const QByteArray magic(kJournalMagic, sizeof kJournalMagic - 1);
    return leadingBytes(path + QStringLiteral("-journal"), magic.size()) == magic;
}

quint32 headerField(const QByteArray& header, qsizetype offset)
{
    return qFromBigEndian<quint32>(header.constData() + offset);
}

} // namespace

TelemetryDatabase::TelemetryDatabase(const QString& path) : m_path(path)
{
    static QAtomicInteger<quint64> counter;
    m_connection = path + QLatin1Char('#') + QString::number(++counter);
    m_database = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), m_connection);
    m_database.setDatabaseName(path);
}

TelemetryDatabase::~TelemetryDatabase()
{
    if (m_database.isOpen()) {
        // An unfinished transaction is discarded with the connection.
        if (m_transactionDepth > 0)
            abandonTransaction();
        execute(QStringLiteral("PRAGMA journal_mode=delete"));
        m_database.close();
    }
    releaseHold();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

bool TelemetryDatabase::isHeldForWriting(const QString& path)
{
    const QMutexLocker lock(&liveFilesMutex);
    return liveFiles().contains(canonicalFilePath(path));
}

bool TelemetryDatabase::hasHotJournal(const QString& path)
{
    if (!hasJournalHeader(path) || isHeldForWriting(path))
        return false;
    // Only a file of this format is played back; any other stays as it is.
    const QByteArray header = leadingBytes(path, kHeaderBytes);
    return header.size() == kHeaderBytes && header.startsWith(QByteArrayLiteral("SQLite format 3\0")) &&
           headerField(header, kUserVersionOffset) == quint32(kUserVersion) &&
           headerField(header, kApplicationIdOffset) == kApplicationId;
}

bool TelemetryDatabase::holdForWriting()
{
    const QString canonical = canonicalFilePath(m_path);
    const QMutexLocker lock(&liveFilesMutex);
    if (liveFiles().contains(canonical))
        return false;
    liveFiles().insert(canonical);
    m_heldPath = canonical;
    return true;
}

void TelemetryDatabase::releaseHold()
{
    if (m_heldPath.isEmpty())
        return;
    const QMutexLocker lock(&liveFilesMutex);
    liveFiles().remove(m_heldPath);
    m_heldPath.clear();
}

bool TelemetryDatabase::isOpen() const { return m_database.isOpen(); }

bool TelemetryDatabase::openConnection(Access access)
{
    // An existing file is opened without SQLite's create flag, so that opening
    // a missing file does not leave an empty one behind; a reader's
    // connection cannot write at all.
    const char* mode = access == Access::Read ? "ro" : "rw";
    m_database.setDatabaseName(QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                               QStringLiteral("?mode=") + QLatin1String(mode));
    m_database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!m_database.open())
        return fail(m_database.lastError());
    return true;
}

void TelemetryDatabase::closeConnection()
{
    m_database.close();
    m_transactionDepth = 0;
}

bool TelemetryDatabase::create()
{
    if (m_database.isOpen())
        return succeed();
    if (!holdForWriting())
        return fail(QStringLiteral("Failed to write file"));
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral("-journal"));
    m_lastRows.clear();
    m_database.setConnectOptions();
    m_database.setDatabaseName(m_path);
    if (!m_database.open()) {
        releaseHold();
        return fail(m_database.lastError());
    }
    execute(QStringLiteral("PRAGMA journal_mode=persist"));
    QSqlQuery id(m_database);
    if (id.exec(QStringLiteral("PRAGMA application_id")) && id.next() && id.value(0).toUInt() != 0) {
        id.finish();
        closeConnection();
        releaseHold();
        return fail(QStringLiteral("Failed to write file"));
    }
    id.finish();
    if (createSchema())
        return succeed();
    execute(QStringLiteral("PRAGMA journal_mode=delete"));
    closeConnection();
    releaseHold();
    if (QFileInfo(m_path).exists() && QFileInfo(m_path).size() == 0)
        QFile::remove(m_path);
    return fail(QStringLiteral("Failed to initialize database"));
}

bool TelemetryDatabase::createSchema()
{
    if (!beginTransaction())
        return false;
    QStringList statements{QStringLiteral("PRAGMA defer_foreign_keys = on;")};
    for (const char* table : kSchema)
        statements << QString::fromLatin1(table);
    statements << QStringLiteral("PRAGMA application_id = %1;").arg(kApplicationId)
               << QStringLiteral("PRAGMA user_version = %1;").arg(kUserVersion);
    for (const QString& statement : statements) {
        if (!execute(statement)) {
            abandonTransaction();
            return false;
        }
    }
    if (!commitTransaction()) {
        abandonTransaction();
        return false;
    }
    return true;
}

bool TelemetryDatabase::open(Access access)
{
    if (m_database.isOpen())
        return succeed();
    if (access != Access::Read && !holdForWriting())
        return fail(QStringLiteral("Failed to write file"));
    m_lastRows.clear();
    m_recovered = false;
    if (!openConnection(access)) {
        releaseHold();
        return false;
    }
    // Both checks read before anything can change the file: a foreign
    // database keeps its header as it was. (A hot journal is played back
    // by the first read; hasHotJournal looked at the header before.)
    auto reject = [this](const QSqlError& error) {
        closeConnection();
        releaseHold();
        return fail(error);
    };
    QSqlQuery query(m_database);
    quint32 id = 0;
    const bool idRead = query.exec(QStringLiteral("PRAGMA application_id"));
    if (idRead && query.next())
        id = query.value(0).toUInt();
    if (id != kApplicationId) {
        const QSqlError error = query.lastError();
        query.finish();
        // A journal that could not be played back fails the first read:
        // its reason says more than the id would.
        if (access == Access::Recover && !idRead)
            return reject(error);
        return reject(storeError(QStringLiteral("Invalid database id")));
    }
    int version = 0;
    if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
        version = query.value(0).toInt();
    query.finish();
    if (version < kUserVersion)
        return reject(storeError(QStringLiteral("Failed to update database schema")));
    if (version > kUserVersion)
        return reject(storeError(QStringLiteral("Unsupported file version")));
    if (access == Access::Write && !execute(QStringLiteral("PRAGMA journal_mode=persist"))) {
        const QSqlError error = m_lastError;
        closeConnection();
        releaseHold();
        return fail(error);
    }
    if (access == Access::Recover)
        m_recovered = !hasJournalHeader(m_path);
    return succeed();
}

bool TelemetryDatabase::createIndex()
{
    if (!execute(QStringLiteral("CREATE INDEX IF NOT EXISTS SeriesIdIndex ON SeriesData (    seriesId ASC);")))
        return false;
    return succeed();
}

bool TelemetryDatabase::beginTransaction()
{
    if (m_transactionDepth > 0 || m_database.transaction()) {
        ++m_transactionDepth;
        return succeed();
    }
    return fail(m_database.lastError());
}

bool TelemetryDatabase::commitTransaction()
{
    if (m_transactionDepth > 1 || m_database.commit()) {
        if (m_transactionDepth > 0)
            --m_transactionDepth;
        return succeed();
    }
    return fail(m_database.lastError());
}

void TelemetryDatabase::abandonTransaction()
{
    m_transactionDepth = 0;
    m_database.rollback();
}

bool TelemetryDatabase::execute(const QString& statement)
{
    QSqlQuery query(m_database);
    if (!query.exec(statement))
        return fail(query.lastError());
    return true;
}

bool TelemetryDatabase::execute(QSqlQuery& query)
{
    if (!query.exec())
        return fail(query.lastError());
    return true;
}

bool TelemetryDatabase::fail(const QSqlError& error)
{
    m_lastError = error;
    return false;
}

bool TelemetryDatabase::fail(const QString& message) { return fail(storeError(message)); }

bool TelemetryDatabase::succeed()
{
    m_lastError = QSqlError();
    return true;
}
