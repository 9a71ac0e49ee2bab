#include "scripting/LuaOsModule.h"

#include "platform/FileBrowser.h"
#include "platform/UrlOpener.h"
#include "scripting/LuaCrossing.h"
#include "scripting/LuaModule.h"
#include "scripting/ScriptHost.h"
#include "scripting/lua/LuaBind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <chrono>

namespace {

constexpr char kNameCharacters[] = "0123456789ABCDEFGHIJKLMNPRTVWXYZ";
constexpr int kNameCharacterCount = 32;
constexpr int kNameLength = 8;
// Draws before giving up: collisions are one in 2^40 per draw, so only a
// folder that refuses every file ends here.
constexpr int kCreateAttempts = 100;

QString resolved(const std::string& path)
{
    const QString text = QString::fromStdString(path);
    ScriptHost* host = ScriptHost::current();
    return host ? host->resolveScriptPath(text) : text;
}

int counter(lua_State* L)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    lua_pushinteger(L, lua_Integer(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    return 1;
}

int openFile(lua_State* L)
{
    const QUrl url = QUrl::fromLocalFile(resolved(luabind::checkString(L, 1)));
    bool opened = false;
    // The desktop services belong to the GUI thread.
    if (!luamodule::runOnGui([&](ScriptHost&) { opened = platform::openUrl(url); }))
        opened = platform::openUrl(url);
    lua_pushboolean(L, opened);
    return 1;
}

int reveal(lua_State* L)
{
    const QString path = resolved(luabind::checkString(L, 1));
    platform::showInFileBrowser(QDir::toNativeSeparators(path), !QFileInfo(path).isDir());
    return 0;
}

int tmpname(lua_State* L)
{
    const std::optional<std::string> suffix = luabind::optString(L, 1);
    const QString path = createTemporaryFile(suffix ? QString::fromStdString(*suffix) : QString());
    if (path.isEmpty())
        throw luabind::Error("unable to generate a unique filename");
    const QByteArray bytes = path.toUtf8();
    lua_pushlstring(L, bytes.constData(), std::size_t(bytes.size()));
    return 1;
}

constexpr luabind::Member kFunctions[] = {
    {"counter", luabind::wrap<counter>},
    {"openfile", luabind::wrap<openFile>},
    {"reveal", luabind::wrap<reveal>},
    {"tmpname", luabind::wrap<tmpname>},
};

} // namespace

QString createTemporaryFile(const QString& suffix)
{
    QString tail = suffix;
    if (!tail.isEmpty() && !tail.startsWith(QLatin1Char('.')))
        tail.prepend(QLatin1Char('.'));
    tail.remove(QLatin1Char('/'));
    tail.remove(QLatin1Char('\\'));
    const QString folder = QDir::tempPath().replace(QLatin1Char('\\'), QLatin1Char('/'));
    QRandomGenerator* random = QRandomGenerator::system();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        QString name;
        for (int i = 0; i < kNameLength; ++i)
            name += QLatin1Char(kNameCharacters[random->generate() % kNameCharacterCount]);
        const QString path = folder + QStringLiteral("/oscillarium-") + name + tail;
        // Made here, exclusively: a name handed out but not yet made could be
        // taken by someone else first.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return path;
    }
    return {};
}

void pushOsModule(lua_State* L) { luamodule::pushExtendedStandardTable(L, "os", kFunctions); }
