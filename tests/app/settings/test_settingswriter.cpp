// The settings writer: what app.nvd holds after a write, and that a failed
// write never damages the file that was there.

#include "app/settings/SettingsFiles.h"
#include "SettingsTestSupport.h"
#include "tests/support/TestDevice.h"

#include "core/kcl/Kcl_Compiler.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace settingstest;

namespace {

const QString kFixture = QStringLiteral(OSC_SETTINGS_FIXTURES "/roundtrip");

std::unique_ptr<kest::NVDB> newStore() { return std::make_unique<kest::NVDB>(nullptr); }

// The store as start-up fills it: the default files, the factory defaults,
// then the user's file; and, as a session would, values that only code
// makes.
std::unique_ptr<kest::NVDB> loadedFixture()
{
    auto store = newStore();
    EXPECT_EQ(loadDefaults(store.get(), kFixture + QStringLiteral("/prefs/app.nvs")).size(), 0);
    EXPECT_EQ(loadDefaults(store.get(), kFixture + QStringLiteral("/prefs/factory/factory.nvs")).size(), 0);
    EXPECT_EQ(texts(loadSettings(store.get(), kFixture + QStringLiteral("/app.nvd"))), std::vector<std::string>{});
    store->set(key("app.lastStart"), Value::makeDate(2024, 2, 29, 23, 59, 60, 500000000));
    store->set(key("app.lastError"), Value::makeError(60, "Out of range"));
    return store;
}

int modeOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
#else
    Q_UNUSED(path);
    return -1;
#endif
}

TEST(SettingsWriter, RoundTripFixtureIsWrittenAsExpected)
{
    auto store = loadedFixture();
    Folder folder;
    const QString path = folder.path(QStringLiteral("app.nvd"));
    ASSERT_TRUE(NVDB_Writer::store_data(store.get(), path));
    EXPECT_EQ(readAll(path), readAll(kFixture + QStringLiteral("/expected.nvd")));
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("app.nvd")}); // no temporary file left behind
}

// The written file read back: plain values as they were; dates, errors and
// functions as the typed maps they were written as.
TEST(SettingsWriter, WrittenValuesReadBack)
{
    auto store = loadedFixture();
    Folder folder;
    const QString path = folder.path(QStringLiteral("app.nvd"));
    ASSERT_TRUE(NVDB_Writer::store_data(store.get(), path));

    auto back = newStore();
    EXPECT_EQ(texts(loadSettings(back.get(), path)), std::vector<std::string>{});
    const char* unchanged[] = {"app.autoSave", "app.auto.recentPorts",
                               "app.limit",    "app.limit'Format",
                               "app.span",     "app.ratio",
                               "app.big",      "app.name",
                               "app.list",     "app.window",
                               "app.typed"};
    for (const char* k : unchanged) {
        const Value before = store->get(key(k));
        EXPECT_FALSE(before.isNull()) << k;
        EXPECT_EQ(Value::compare(back->get(key(k)), before), 0) << k << ": " << typed(back->get(key(k)));
    }
    const struct {
        const char* key;
        int kind;
    } typedMaps[] = {{"app.lastStart", 1}, {"app.lastError", 2}, {"app.handler", 3}};
    for (const auto& t : typedMaps) {
        const Value v = back->get(key(t.key));
        ASSERT_TRUE(v.isMap()) << t.key << ": " << typed(v);
        EXPECT_EQ(v.size(), 2) << t.key;
        EXPECT_EQ(typed(v.get(key("#t"))), std::to_string(t.kind)) << t.key;
        EXPECT_FALSE(v.get(key("#v")).isNull()) << t.key;
    }
    // Defaults stay out of the user's file.
    for (const char* k : {"app.theme", "factory.code", "connection.pollInterval"})
        EXPECT_TRUE(back->get(key(k)).isNull()) << k;
}

// A function of many code words: its typed map holds a long Base64 text.
Value longFunction()
{
    std::string text = "function (a)\n  var x := a;\n";
    for (int i = 0; i < 300; ++i)
        text += "  x := x * 3 + " + std::to_string(i) + ";\n";
    text += "  return x;\nend function";
    kest::Kcl_Compiler compiler;
    return compiler.compileFunction(text.data(), int(text.size()));
}

// Bytes that need every escape and bytes above 127, n of them.
Value longString(int n)
{
    std::string s;
    s.reserve(size_t(n));
    for (int i = 0; s.size() < size_t(n); ++i)
        s += char(i % 7 == 0 ? "\"\\\n\t\r"[i % 5] : (i % 3 == 0 ? 0xC3 : 'a' + i % 26));
    return Value::makeString(s.data(), n);
}

// Two plain doubles are the same when their bits are.
bool sameDoubles(const Value& a, const Value& b)
{
    if (a.isBoxed() || b.isBoxed())
        return a.isBoxed() == b.isBoxed();
    return std::bit_cast<uint64_t>(a.number()) == std::bit_cast<uint64_t>(b.number());
}

// Every value the store holds is read back as it was written: strings
// whole, doubles bit for bit (infinities too), function values as their
// typed maps, which then write and read back unchanged.
TEST(SettingsWriter, EveryValueSurvivesTwoSavesAndLoads)
{
    const Value function = longFunction();
    ASSERT_TRUE(function.isFunction());
    ASSERT_TRUE(Value::parseNumber("-1e999[V]", 0).isVector());
    ASSERT_GT(function.codeLength(), 190);
    Value nested = Value::makeList(4);
    nested.append(Value::fromDouble(HUGE_VAL), true);
    nested.append(longString(2000), true);
    const struct {
        const char* key;
        Value value;
    } cases[] = {
        {"t.string1024", longString(1024)},
        {"t.string4M", longString(4 << 20)},
        {"t.infinity", Value::fromDouble(HUGE_VAL)},
        {"t.minusInfinity", Value::fromDouble(-HUGE_VAL)},
        {"t.largest", Value::fromDouble(DBL_MAX)},
        {"t.smallest", Value::fromDouble(-DBL_TRUE_MIN)},
        {"t.seventeenDigits", Value::fromDouble(0.1 + 0.2)},
        {"t.vector", Value::parseNumber("-1e999[V]", 0)},
        {"t.nested", nested},
        {"t.function", function},
    };
    auto store = newStore();
    for (const auto& c : cases)
        store->set(key(c.key), c.value);

    Folder folder;
    const QString path = folder.path(QStringLiteral("app.nvd"));
    ASSERT_TRUE(NVDB_Writer::store_data(store.get(), path));
    auto first = newStore();
    EXPECT_EQ(texts(loadSettings(first.get(), path)), std::vector<std::string>{});
    for (const auto& c : cases) {
        const Value back = first->get(key(c.key));
        if (c.value.isFunction()) {
            // The typed map of a function: its code words as Base64.
            ASSERT_TRUE(back.isMap()) << c.key << ": " << typed(back).substr(0, 80);
            EXPECT_EQ(typed(back.get(key("#t"))), "3");
            const Value words = back.get(key("#v")).get(key("pl"));
            EXPECT_EQ(typed(words), std::to_string(function.codeLength()));
            EXPECT_GT(back.get(key("#v")).get(key("p")).size(), 1024);
            continue;
        }
        EXPECT_EQ(Value::compare(back, c.value), 0) << c.key << ": " << typed(back).substr(0, 80);
        EXPECT_TRUE(sameDoubles(back, c.value)) << c.key << ": " << typed(back).substr(0, 80);
        if (c.value.isVector()) {
            EXPECT_EQ(std::bit_cast<uint64_t>(back.vectorMagnitude()),
                      std::bit_cast<uint64_t>(c.value.vectorMagnitude()))
                << c.key;
        }
    }

    // The second save writes what was read, and it reads back the same.
    ASSERT_TRUE(NVDB_Writer::store_data(first.get(), path));
    auto second = newStore();
    EXPECT_EQ(texts(loadSettings(second.get(), path)), std::vector<std::string>{});
    for (const auto& c : cases) {
        const Value once = first->get(key(c.key));
        const Value twice = second->get(key(c.key));
        EXPECT_EQ(Value::compare(twice, once), 0) << c.key;
        EXPECT_TRUE(sameDoubles(twice, once)) << c.key;
        EXPECT_EQ(typed(twice), typed(once)) << c.key;
    }
}

TEST(SettingsWriter, AnEmptyStoreWritesAnEmptyFile)
{
    auto store = newStore();
    Folder folder;
    const QString path = folder.write(QStringLiteral("app.nvd"), "old := 1\n");
    ASSERT_TRUE(NVDB_Writer::store_data(store.get(), path));
    EXPECT_EQ(readAll(path), QByteArray());
}

void expectFailuresKeepTheOldFile(bool inPlace)
{
    const struct {
        const char* name;
        qint64 after;
        bool stall;
        qint64 chunk;
    } cases[] = {
        {"the device refuses after some bytes", 40, false, INT_MAX},
        {"the device refuses the first byte", 0, false, INT_MAX},
        {"the device stops taking bytes", 40, true, INT_MAX},
        {"the device takes less than it is given", -1, false, 7},
    };
    // Longer than what the device takes before it stops: in place, the old
    // text was partly overwritten and must be put back whole.
    const QByteArray old = "old.key := \"kept\"\nold.more := \"" + QByteArray(80, 'x') + "\"\n";
    for (const auto& c : cases) {
        auto store = loadedFixture();
        Folder folder;
        const QString path = folder.write(QStringLiteral("app.nvd"), old);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        TestDevice* seen = nullptr;
        const bool written = NVDB_Writer::storeThrough(
            store.get(), path,
            [&](QIODevice& file) {
                auto device = std::make_unique<TestDevice>(&file);
                device->refuseWriteAfter = c.after;
                device->stallInsteadOfRefuse = c.stall;
                device->writeChunk = c.chunk;
                seen = device.get();
                return std::unique_ptr<QIODevice>(std::move(device));
            },
            inPlace);
        EXPECT_FALSE(written) << c.name;
        ASSERT_NE(seen, nullptr) << c.name;
        EXPECT_EQ(readAll(path), old) << c.name;
        EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("app.nvd")}) << c.name;
#ifdef Q_OS_UNIX
        EXPECT_EQ(modeOf(path), 0640) << c.name;
#endif
    }
}

// A write that stops part-way, however the device stops, returns false and
// leaves the old file byte for byte, with its permissions: a new file that
// never replaces it, or the old text put back where it was rewritten.
TEST(SettingsWriter, AFailureDuringTheWriteKeepsTheOldFile)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced by a new file");
        expectFailuresKeepTheOldFile(inPlace);
    }
}

TEST(SettingsWriter, TheSeamPassesEveryByteWhenTheDeviceTakesThem)
{
    auto store = loadedFixture();
    Folder folder;
    const QString path = folder.path(QStringLiteral("app.nvd"));
    QByteArray through;
    ASSERT_TRUE(NVDB_Writer::storeThrough(
        store.get(), path,
        [&](QIODevice& file) {
            auto device = std::make_unique<TestDevice>(&file);
            device->copy = &through;
            return std::unique_ptr<QIODevice>(std::move(device));
        },
        false));
    EXPECT_EQ(readAll(path), readAll(kFixture + QStringLiteral("/expected.nvd")));
    EXPECT_EQ(through, readAll(path));
}

// Rewritten in place, the file ends where the new text ends, whatever the
// old one held, and keeps its mode.
TEST(SettingsWriter, ARewriteInPlaceHoldsTheNewTextAndKeepsTheMode)
{
    const QByteArray expected = readAll(kFixture + QStringLiteral("/expected.nvd"));
    const QByteArray olds[] = {QByteArray(), "old := 1\n", QByteArray(expected.size() * 3, 'o')};
    for (const QByteArray& old : olds) {
        auto store = loadedFixture();
        Folder folder;
        const QString path = folder.write(QStringLiteral("app.nvd"), old);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        ASSERT_TRUE(NVDB_Writer::storeThrough(store.get(), path, nullptr, true)) << old.size();
        EXPECT_EQ(readAll(path), expected) << old.size();
        EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("app.nvd")}) << old.size();
#ifdef Q_OS_UNIX
        EXPECT_EQ(modeOf(path), 0640) << old.size();
#endif
    }
    // In place there is nothing to rewrite when the file is missing.
    auto store = loadedFixture();
    Folder folder;
    EXPECT_FALSE(NVDB_Writer::storeThrough(store.get(), folder.path(QStringLiteral("app.nvd")), nullptr, true));
    EXPECT_TRUE(folder.entries().isEmpty());
}

#ifdef Q_OS_LINUX
// Runs `work` in a child process that has no privileges over the files
// (as a user's program has: root's would override every mode) and gives its
// answer; nothing when such a process cannot be had here.
std::optional<bool> unprivileged(const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // Without a mapping in a user namespace of its own the process keeps
        // its user for the owner bits but loses every capability over files.
        if (::geteuid() == 0 && ::unshare(CLONE_NEWUSER) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// A portable installation whose folder is read-only: the settings still
// reach its app.nvd (rewritten in place, its mode kept), and a failure
// still leaves the old file.
TEST(SettingsWriter, AReadOnlyFolderStillTakesTheSettings)
{
    auto store = loadedFixture();
    Folder folder;
    const QByteArray old = "old.key := \"kept\"\n";
    const QString path = folder.write(QStringLiteral("app.nvd"), old);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const QByteArray folderName = QFile::encodeName(folder.path(QString()));
    ASSERT_EQ(::chmod(folderName.constData(), 0555), 0);
    struct Writable {
        QByteArray folder;
        ~Writable() { ::chmod(folder.constData(), 0700); } // so that the folder can go
    } writable{folderName};

    const std::optional<bool> refused = unprivileged([&] {
        return NVDB_Writer::storeThrough(
            store.get(), path,
            [](QIODevice& file) {
                auto device = std::make_unique<TestDevice>(&file);
                device->refuseWriteAfter = 40;
                return std::unique_ptr<QIODevice>(std::move(device));
            },
            false);
    });
    if (!refused)
        GTEST_SKIP() << "no process without privileges over files can be started here";
    EXPECT_FALSE(*refused);
    EXPECT_EQ(readAll(path), old);

    const std::optional<bool> written = unprivileged([&] { return NVDB_Writer::store_data(store.get(), path); });
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(*written);
    EXPECT_EQ(readAll(path), readAll(kFixture + QStringLiteral("/expected.nvd")));
    EXPECT_EQ(modeOf(path), 0644);
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("app.nvd")});
}
#endif

// Targets that cannot be written, even by root: nothing is created and
// nothing that was there changes.
TEST(SettingsWriter, ATargetThatCannotBeCreatedIsRefused)
{
    auto store = loadedFixture();
    Folder folder;
    const QString plain = folder.write(QStringLiteral("plain"), "a file, not a folder\n");
    QDir(folder.path(QString())).mkdir(QStringLiteral("folder"));
    const QString targets[] = {
        folder.path(QStringLiteral("plain/app.nvd")),   // under a file
        folder.path(QStringLiteral("missing/app.nvd")), // in a folder that does not exist
        folder.path(QStringLiteral("folder")),          // a folder in its place
    };
    for (const QString& target : targets) {
        EXPECT_FALSE(NVDB_Writer::store_data(store.get(), target)) << target.toStdString();
        EXPECT_EQ(readAll(plain), QByteArray("a file, not a folder\n"));
        EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("folder"))).isDir());
        EXPECT_TRUE(QDir(folder.path(QStringLiteral("folder"))).isEmpty());
        EXPECT_EQ(folder.entries(), (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
    }
}

#ifdef Q_OS_UNIX
// The user's file may hold secrets: owner-only after every write, also when
// the old file was wider.
TEST(SettingsWriter, TheFileIsOwnerOnlyAfterEveryWrite)
{
    const int oldModes[] = {-1, 0644, 0666, 0600};
    for (const int oldMode : oldModes) {
        auto store = loadedFixture();
        Folder folder;
        const QString path = folder.path(QStringLiteral("app.nvd"));
        if (oldMode >= 0) {
            folder.write(QStringLiteral("app.nvd"), "old := 1\n");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
        }
        ASSERT_TRUE(NVDB_Writer::store_data(store.get(), path)) << oldMode;
        EXPECT_EQ(modeOf(path), 0600) << "old mode " << oldMode;
        EXPECT_EQ(readAll(path), readAll(kFixture + QStringLiteral("/expected.nvd"))) << oldMode;
    }
}
#endif

} // namespace
