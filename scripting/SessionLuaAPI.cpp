#include "scripting/SessionLuaAPI.h"

#include "device/LogEntry.h"
#include "platform/RegularFile.h"
#include "scripting/LuaSessionState.h"
#include "scripting/ScriptHost.h"
#include "scripting/TaskManager.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "session/SessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <lua.hpp>

#include <algorithm>

namespace {

constexpr quint32 kConsoleEcho = LogAttributes::NotStored | LogAttributes::Script | LogAttributes::Typed;
constexpr quint32 kConsoleTask = LogAttributes::NotStored | LogAttributes::Script;
constexpr quint32 kDeviceEcho = LogAttributes::Device | LogAttributes::Typed;
constexpr quint32 kRefusedNote = LogAttributes::NotStored | LogAttributes::Error;
// A chunk is named after its code, cut to this many bytes and "...".
constexpr qsizetype kChunkNameBytes = 508;
constexpr char kLuaSuffix[] = ".lua";

quint64 logWord(uint attributes, int verbosity) { return quint64(attributes) | (quint64(quint32(verbosity)) << 32); }

// A file that exists, or failing that the same path plus ".lua" when the
// path has no suffix; empty when neither exists.
QString existingScript(const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    if (QFileInfo(path).suffix().isEmpty() && QFileInfo::exists(path + QLatin1String(kLuaSuffix)))
        return path + QLatin1String(kLuaSuffix);
    return {};
}

QString resolveScript(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (QDir::isRelativePath(path) && !path.startsWith(QLatin1Char(':'))) {
        ScriptHost* host = ScriptHost::current();
        const QString folder = host ? host->scriptFolder() : QString();
        return existingScript(QDir::cleanPath(folder + QDir::separator() + path));
    }
    // A resource path names nothing Lua can read.
    if (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive))
        return {};
    const QString found = existingScript(path);
    return found.isEmpty() ? found : QFileInfo(found).canonicalFilePath();
}

// Loads a script file as luaL_loadfilex does (a text chunk named "@" and
// the path, a leading byte order mark dropped, a first line that begins
// with "#" read as an empty one), from a regular file only: a FIFO would
// hold the GUI thread in its open. LUA_OK with the chunk on the stack, or
// LUA_ERRFILE with the message there.
int loadScriptFile(lua_State* L, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QFile file(path);
    const platform::RegularFileOpen opened = platform::openRegularFile(file);
    if (opened != platform::RegularFileOpen::Opened) {
        if (opened == platform::RegularFileOpen::NotRegular)
            lua_pushfstring(L, "cannot open %s: %s", name.constData(), qUtf8Printable(platform::notRegularText()));
        else
            lua_pushfstring(L, "cannot open %s", name.constData());
        return LUA_ERRFILE;
    }
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        lua_pushfstring(L, "cannot read %s", name.constData());
        return LUA_ERRFILE;
    }
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (text.startsWith('#')) {
        // The line end stays, so that the lines keep their numbers.
        const qsizetype end = text.indexOf('\n');
        text = end < 0 ? QByteArray("\n") : text.mid(end);
    }
    const QByteArray chunkName = '@' + name;
    return luaL_loadbufferx(L, text.constData(), std::size_t(text.size()), chunkName.constData(), "t");
}

// The first character of a device command that has no Latin-1 byte, as a
// code point; 0 when every character has one.
char32_t firstWithoutByte(const QString& cmd)
{
    for (const char32_t c : cmd.toUcs4())
        if (c > 0xFF)
            return c;
    return 0;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The escape of c after a backslash at i: appends its bytes and returns the
// index of the last character it consumed.
qsizetype appendEscape(QByteArray& out, const QString& cmd, qsizetype i)
{
    const QChar c = cmd.at(i);
    switch (c.unicode()) {
    case 'b':
        out.append('\x08');
        return i;
    case 'f':
        out.append('\x0C');
        return i;
    case 'n':
        out.append('\x0A');
        return i;
    case 'r':
        out.append('\x0D');
        return i;
    case 't':
        out.append('\x09');
        return i;
    case '\\':
        out.append('\x5C');
        return i;
    case 'x': {
        int value = 0;
        qsizetype last = i;
        for (qsizetype j = i + 1; j < cmd.size() && j <= i + 2 && hexDigit(cmd.at(j)) >= 0; ++j) {
            value = value * 16 + hexDigit(cmd.at(j));
            last = j;
        }
        if (last != i)
            out.append(char(value));
        return last;
    }
    default:
        break;
    }
    if (c.unicode() >= '0' && c.unicode() <= '9') {
        int value = 0;
        qsizetype last = i;
        for (qsizetype j = i; j < cmd.size() && j < i + 3 && cmd.at(j).unicode() >= '0' && cmd.at(j).unicode() <= '9';
             ++j) {
            value = value * 10 + (cmd.at(j).unicode() - '0');
            last = j;
        }
        out.append(char(value & 0xFF));
        return last;
    }
    // Enabled but no escape: the backslash stays, and so does c.
    out.append('\\');
    out.append(c.toLatin1());
    return i;
}

} // namespace

SessionLuaAPI::SessionLuaAPI(Session* session) : DataPostBox(session), m_session(session) {}

SessionLuaAPI* SessionLuaAPI::of(Session* session)
{
    return session ? session->findChild<SessionLuaAPI*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool SessionLuaAPI::setupState(lua_State* state) { return setupSessionState(state, m_session->sessionId()); }

void SessionLuaAPI::logError(const QString& text, uint attributes, int verbosity)
{
    m_session->log()->append(text, attributes | LogAttributes::Error, std::min(verbosity, LogVerbosity::Error));
}

int SessionLuaAPI::submit(lua_State* state, const QString& taskName, const QList<kest::Value>& args,
                          const QByteArray& preamble, uint attributes, int verbosity, int chain)
{
    ScriptHost* host = ScriptHost::current();
    TaskManager* manager = host ? host->taskManager() : nullptr;
    if (!manager || !fillTaskState(state, args, preamble)) {
        lua_close(state);
        return 0;
    }
    return manager->evaluate(m_session, taskName, state, logWord(attributes, verbosity), chain);
}

lua_State* SessionLuaAPI::newSetUpState()
{
    lua_State* state = newTaskState();
    if (state && !setupState(state)) {
        lua_close(state);
        return nullptr;
    }
    return state;
}

bool SessionLuaAPI::loaded(lua_State* state, int status, uint attributes, int verbosity)
{
    if (status == LUA_OK)
        return true;
    logError(QString::fromUtf8(lua_tostring(state, -1)), attributes, verbosity);
    lua_close(state);
    return false;
}

int SessionLuaAPI::execute(const QString& taskName, const QString& code, const QList<kest::Value>& args,
                           uint attributes, int verbosity, int chain)
{
    lua_State* state = newSetUpState();
    if (!state)
        return 0;
    QByteArray preamble;
    if (ScriptHost* host = ScriptHost::current()) {
        const QVariant text = host->preference(QStringLiteral("app.preLua"));
        if (text.typeId() == QMetaType::QString)
            preamble = text.toString().toUtf8();
    }
    QByteArray bytes = code.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QByteArray chunkName = bytes.left(kChunkNameBytes);
    if (bytes.size() > kChunkNameBytes)
        chunkName += "...";
    if (luaL_loadbufferx(state, bytes.constData(), std::size_t(bytes.size()), chunkName.constData(), "t") != LUA_OK) {
        logError(QString::fromUtf8(lua_tostring(state, -1)), attributes, verbosity);
        lua_close(state);
        return 0;
    }
    return submit(state, taskName, args, preamble, attributes, verbosity, chain);
}

int SessionLuaAPI::runScriptFile(const QString& path, const QList<kest::Value>& args, uint attributes, int verbosity)
{
    const QString file = resolveScript(path);
    if (file.isEmpty())
        return 0;
    lua_State* state = newSetUpState();
    if (!state)
        return 0;
    if (!loaded(state, loadScriptFile(state, file), attributes, verbosity))
        return 0;
    return submit(state, path, args, QByteArray(), attributes, verbosity);
}

int SessionLuaAPI::runLua(const QString& source) { return runLua(source, {}); }

int SessionLuaAPI::runLua(const QString& source, const QList<kest::Value>& args)
{
    const QString code = source.trimmed().endsWith(QLatin1Char(';')) ? QStringLiteral("%1 return nil;").arg(source)
                                                                     : QStringLiteral("return %1").arg(source);
    m_session->log()->append(source, kConsoleEcho, LogVerbosity::Error);
    return execute(QStringLiteral("Lua [{taskId}]"), code, args, kConsoleTask, LogVerbosity::Error);
}

int SessionLuaAPI::runDeviceCommand(const QString& cmd)
{
    const bool connected = m_session->device() && m_session->device()->isConnected();
    m_session->log()->append(cmd, connected ? kDeviceEcho : (kDeviceEcho | LogAttributes::NotStored),
                             LogVerbosity::Error);
    if (!connected) {
        m_session->log()->append(QStringLiteral("Not connected to device."), kRefusedNote, LogVerbosity::Error);
        return 0;
    }
    // A zero byte in its place would reach the device as a different command.
    if (const char32_t c = firstWithoutByte(cmd)) {
        const QString code = QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        m_session->log()->append(QStringLiteral("Invalid character in device command: U+") + code, kRefusedNote,
                                 LogVerbosity::Error);
        return 0;
    }
    const QByteArray bytes = escapeDeviceCommand(cmd);
    // The session's commands reach its device in the order they were given:
    // each waits for the one before it, as on a console.
    return execute(QStringLiteral("device: ") + cmd, QStringLiteral("return Device():cmd(...)"),
                   {kest::Value::makeString(bytes.constData(), int(bytes.size()))}, LogAttributes::Device,
                   LogVerbosity::Error, m_session->sessionId());
}

QByteArray SessionLuaAPI::escapeDeviceCommand(const QString& cmd) const
{
    QString enabled;
    if (ScriptHost* host = ScriptHost::current())
        enabled = host->deviceCapability(*m_session, QStringLiteral("console.deviceCommandEscapeChars")).toString();
    return escapeDeviceCommand(cmd, enabled);
}

QByteArray SessionLuaAPI::escapeDeviceCommand(const QString& cmd, const QString& enabled)
{
    QByteArray out;
    out.reserve(cmd.size());
    for (qsizetype i = 0; i < cmd.size(); ++i) {
        const QChar c = cmd.at(i);
        if (c != QLatin1Char('\\') || i + 1 == cmd.size()) {
            out.append(c.toLatin1());
            continue;
        }
        const QChar next = cmd.at(i + 1);
        const bool escape =
            enabled.contains(next) || (next.unicode() >= '0' && next.unicode() <= '9' && enabled.contains('0'));
        if (!escape) {
            out.append('\\');
            out.append(next.toLatin1());
            ++i;
            continue;
        }
        i = appendEscape(out, cmd, i + 1);
    }
    return out;
}

bool SessionLuaAPI::postData(const QString& tag, QObject* data)
{
    if (m_posting)
        return false;
    m_posting = true;
    m_taken = false;
    m_posted = data;
    emit dataAvailable(tag);
    m_posting = false;
    if (m_taken)
        return true;
    m_posted = nullptr;
    m_taken = true;
    return false;
}

bool SessionLuaAPI::takeData(QObject*& out)
{
    if (!m_posting || m_taken)
        return false;
    if (m_posted && m_posted->parent() == this)
        m_posted->setParent(nullptr);
    out = m_posted;
    m_posted = nullptr;
    m_taken = true;
    return true;
}
