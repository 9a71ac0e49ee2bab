#include "app/settings/SettingsFiles.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "core/nvdb/NVDB.h"
#include "qtvalue/QtStream.h"
#include "qtvalue/QtValue.h"
#include "core/io/Text_Stream.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <exception>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

// A file already being read is not included again (compared by canonical
// path). This bound on the include depth also ends a cycle that reaches one
// file under two names, as hard links do.
constexpr int kMaxIncludeDepth = 16;

// The Kcl compiler takes int lengths: a longer file is not read at all.
constexpr qint64 kMaxFileBytes = INT_MAX;

bool isReadableSize(const QFileInfo& info) { return info.size() <= kMaxFileBytes; }

// The whole file, or nothing when it is no plain file (a device such as
// /dev/zero never ends, a pipe such as /dev/stdin may never answer), holds
// more than kMaxFileBytes or cannot be opened. The size is checked before
// reading and again while reading, for a file that grows in between.
bool readWhole(const QString& path, QByteArray& data)
{
    const QFileInfo info(path);
    if (!info.isFile() || !isReadableSize(info))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Straight into a buffer of the file's size and one byte more, so that
    // the end shows at once; a file that grew since goes on in steps that
    // double the buffer. (Text mode only ever shortens what is read.)
    data.resize(qsizetype(info.size()) + 1);
    qsizetype have = 0;
    for (;;) {
        if (have == data.size()) {
            if (have > kMaxFileBytes)
                return false;
            data.resize(qsizetype(std::min<qint64>(qint64(have) * 2, kMaxFileBytes + 1)));
        }
        const qint64 got = file.read(data.data() + have, qint64(data.size() - have));
        if (got <= 0)
            break;
        have += qsizetype(got);
    }
    if (have > kMaxFileBytes)
        return false;
    data.resize(have);
    return true;
}

// What every file of one loadSettingsFile call shares.
struct Reading {
    kest::NVDB* store;
    kest::Value messages;
    bool defaults;
    QStringList includeStack; // canonical paths of the files being read
};

void note(Reading& r, const QString& message) { r.messages.append(QtValue::fromString(message), true); }

// White space that does not end a line: an indented line continues a
// statement. (Text mode has already turned CR LF into LF.)
bool isIndent(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The number of bytes of leading white space.
qsizetype leadingSpace(const QByteArray& text)
{
    qsizetype i = 0;
    while (i < text.size() && (isIndent(text[i]) || text[i] == '\n'))
        ++i;
    return i;
}

void readFile(Reading& r, const QString& path, int depth);

// An include statement whose name is quoted: read the file now.
void include(Reading& r, const QString& path, int line, const QByteArray& quoted, int depth)
{
    const QString name = QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    const QString including = QFileInfo(path).fileName();
    const QString shown = QFileInfo(name).fileName();
    const QString at = QString::number(line);
    if (QDir::isAbsolutePath(name)) {
        note(r, QStringLiteral("%1:%2 Illegal path: %3").arg(including, at, shown));
        return;
    }
    const QString resolved = QFileInfo(path).dir().filePath(name);
    const QFileInfo info(resolved);
    if (!info.exists()) {
        note(r, QStringLiteral("%1:%2 File not found: %3").arg(including, at, shown));
        return;
    }
    if (!info.isFile()) {
        note(r, QStringLiteral("%1:%2 Not a regular file: %3").arg(including, at, shown));
        return;
    }
    if (!isReadableSize(info)) {
        note(r, QStringLiteral("%1:%2 File too large: %3").arg(including, at, shown));
        return;
    }
    if (r.includeStack.contains(QFileInfo(resolved).canonicalFilePath()) || depth >= kMaxIncludeDepth) {
        note(r, QStringLiteral("%1:%2 Include cycle: %3").arg(including, at, shown));
        return;
    }
    readFile(r, resolved, depth + 1);
}

// A key := value statement. text is the statement as a whole (line ends
// included, from its first line on), body the part that holds the key at
// offset within it.
void assign(Reading& r, kest::Kcl_Compiler& compiler, const QString& fileName, int line, const QByteArray& text,
            const QByteArray& body, qsizetype offset)
{
    const qsizetype p = body.indexOf(':');
    if (p <= 0 || body.indexOf('=') != p + 1) {
        note(r, QStringLiteral("%1:%2 Malformed statement").arg(fileName, QString::number(line)));
        return;
    }
    QByteArray keyText = body.left(p).trimmed();
    if (r.defaults && !keyText.contains('\''))
        keyText += "'Default";
    const kest::Value key = kest::Value::makeString(keyText.constData(), int(keyText.size()));
    if (!kest::NVDB::checkPath(key)) {
        note(r, QStringLiteral("%1:%2 Invalid path").arg(fileName, QString::number(line)));
        return;
    }
    // Error positions count lines from the line that holds the ":=".
    const int base = line + int(text.left(offset + p).count('\n'));
    // An error without a position (line 0) belongs to the value as a whole:
    // it is put on that first line, as lines count from 1.
    const auto errorLine = [base](int at) { return QString::number(qMax(at, 1) + base - 1); };
    const QByteArray valueText = body.mid(p + 2);
    // A value beyond the compiler's int length is cut, and then fails to parse.
    const int length = int(qMin<qsizetype>(valueText.size(), INT_MAX));
    kest::Value value;
    try {
        if (valueText.trimmed().startsWith("function"))
            value = compiler.compileFunction(valueText.constData(), length);
        else
            value = compiler.parseLiteral(valueText.constData(), length);
    } catch (const kest::Parse_Error& e) {
        const QString message = QString::fromUtf8(e.what(), qsizetype(e.length()));
        note(r, QStringLiteral("%1:%2 %3").arg(fileName, errorLine(e.position().line), message));
        return;
    } catch (const std::exception& e) {
        // The compiler's other failures (its guards, a failed allocation)
        // carry no position: they are reported like a parse error of the
        // whole value, and must never end the program.
        note(r, QStringLiteral("%1:%2 %3").arg(fileName, errorLine(0), QString::fromUtf8(e.what())));
        return;
    }
    // A value the store refuses is not reported: the load modes store what
    // the file says, and the store decides the rest.
    r.store->set(key, value);
}

void statement(Reading& r, kest::Kcl_Compiler& compiler, const QString& path, const QString& fileName, int line,
               const QByteArray& text, int depth)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith("//"))
        return;
    const qsizetype lead = leadingSpace(text);
    if (trimmed.size() >= 8 && qstrnicmp(trimmed.constData(), "#include", 8) == 0) {
        const QByteArray name = trimmed.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"') && !name.contains('\n')) {
            include(r, path, line, name, depth);
            return;
        }
        // Not quoted: the text after the keyword is an ordinary statement.
        assign(r, compiler, fileName, line, text, trimmed.mid(8), lead + 8);
        return;
    }
    assign(r, compiler, fileName, line, text, trimmed, lead);
}

void readFile(Reading& r, const QString& path, int depth)
{
    QByteArray data;
    if (!readWhole(path, data))
        return;
    if (data.startsWith("\xEF\xBB\xBF")) // a UTF-8 byte-order mark is no part of the first key
        data.remove(0, 3);

    r.includeStack.append(QFileInfo(path).canonicalFilePath());
    const QString fileName = QFileInfo(path).fileName();
    kest::Kcl_Compiler compiler;
    qsizetype pos = 0;
    int lineNo = 1;
    // The first line always starts a statement; each following line that is
    // neither empty nor indented starts the next one.
    while (pos < data.size()) {
        const qsizetype start = pos;
        const int line = lineNo;
        do {
            const qsizetype end = data.indexOf('\n', pos);
            pos = end < 0 ? data.size() : end + 1;
            ++lineNo;
        } while (pos < data.size() && (data[pos] == '\n' || isIndent(data[pos])));
        statement(r, compiler, path, fileName, line, data.mid(start, pos - start), depth);
    }
    r.includeStack.removeLast();
}

// Switches the store's load mode on for one scope.
class Load_Mode
{
public:
    Load_Mode(kest::NVDB* store, void (kest::NVDB::*set)(bool)) : m_store(store), m_set(set)
    {
        (m_store->*m_set)(true);
    }
    ~Load_Mode() { (m_store->*m_set)(false); }
    Load_Mode(const Load_Mode&) = delete;
    Load_Mode& operator=(const Load_Mode&) = delete;

private:
    kest::NVDB* m_store;
    void (kest::NVDB::*m_set)(bool);
};

constexpr int kMessagesRoom = 16;

} // namespace

void loadSettingsFile(kest::NVDB* store, const QString& path, kest::Value messages, bool defaults)
{
    Reading r{store, messages, defaults, {}};
    readFile(r, path, 0);
}

kest::Value loadDefaults(kest::NVDB* store, const QString& path)
{
    kest::Value messages = kest::Value::makeList(kMessagesRoom);
    Load_Mode mode(store, &kest::NVDB::setLoadingDefaults);
    loadSettingsFile(store, path, messages, true);
    return messages;
}

kest::Value loadSettings(kest::NVDB* store, const QString& path)
{
    kest::Value messages = kest::Value::makeList(kMessagesRoom);
    Load_Mode mode(store, &kest::NVDB::setLoadingSettings);
    loadSettingsFile(store, path, messages, false);
    return messages;
}

bool NVDB_Writer::store_data(kest::NVDB* nvdb, const QString& path) { return storeThrough(nvdb, path, nullptr, false); }

namespace {

// The whole file as text, in memory: nothing is written until every value
// has its text. Line ends are the system's (the buffer is in text mode).
QByteArray render(kest::NVDB* nvdb)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QDataStream data(&buffer);
    QtStream adapter(&data);
    kest::Text_Stream text(&adapter, false);
    nvdb->forEach([&text](const kest::Value& key, const kest::Value& value) {
        text.write(key.chars(), key.size(), true);
        text.writeText(" := ");
        value.serialize(text);
        text.writeText("\n");
    });
    return bytes;
}

// One write of every byte; a refused or short write is a failure.
bool writeAll(QIODevice& device, const QByteArray& bytes) { return device.write(bytes) == qint64(bytes.size()); }

// The file's bytes on the disk, not only in the system's cache.
bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    return true;
#endif
}

// A new file beside the old one replaces it once every byte is written: a
// failure at any point leaves the old file as it was. False, with nothing
// changed, also when the folder takes no new file.
bool replaceAtomically(const QString& path, const QByteArray& bytes, const NVDB_Writer::Through& through, bool& opened)
{
    QSaveFile file(path);
    opened = file.open(QIODevice::WriteOnly);
    if (!opened)
        return false;
    // Owner-only before the first byte, also when an old file was wider
    // (the temporary file starts with the old file's permissions).
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const std::unique_ptr<QIODevice> filter = through ? through(file) : nullptr;
    if (!writeAll(filter ? *filter : file, bytes))
        return false;
    return file.commit();
}

// The old file rewritten where it stands, for a folder that takes no new
// file (the read-only program folder of a portable installation) while the
// file itself may be written. The new text goes over the old one and the
// file is then cut to it: the old text's room stays the file's until the
// end, so that on a failure the old text can go back without needing more
// room than the file had. The file keeps its mode.
bool rewriteInPlace(const QString& path, const QByteArray& bytes, const NVDB_Writer::Through& through)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError || qint64(old.size()) != file.size() || !file.seek(0))
        return false;
    const std::unique_ptr<QIODevice> filter = through ? through(file) : nullptr;
    if (writeAll(filter ? *filter : file, bytes) && file.resize(qint64(bytes.size())) && syncToDisk(file))
        return true;
    file.unsetError();
    if (!file.seek(0) || !writeAll(file, old) || !file.resize(qint64(old.size())) || !syncToDisk(file))
        qWarning("Failed to restore %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
    return false;
}

} // namespace

bool NVDB_Writer::storeThrough(kest::NVDB* nvdb, const QString& path, const Through& through, bool inPlace)
{
    const QByteArray bytes = render(nvdb);
    bool opened = false;
    if (!inPlace && replaceAtomically(path, bytes, through, opened))
        return true;
    if (!inPlace && opened)
        return false;
    return rewriteInPlace(path, bytes, through);
}
