// The data files that ship beside the program: every default settings file
// loads without a message and gives the program's keys their defaults, and
// the device database files load cleanly with one connection mode per
// device family and the default mode "auto".

#include "app/settings/Preferences.h"
#include "app/settings/SettingsFiles.h"
#include "tagdb/TagDB.h"
#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const QString kData = QStringLiteral(OSC_PROGRAM_DATA);

QStringList filesOf(const QString& folder, const QString& pattern)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        paths.append(dir.filePath(name));
    return paths;
}

TEST(ProgramData, DefaultSettingsLoadCleanlyWithTheirStatedDefaults)
{
    kest::NVDB store;
    const QStringList files = filesOf(kData + QStringLiteral("/prefs"), QStringLiteral("*.nvs"));
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const kest::Value messages = loadDefaults(&store, file);
        EXPECT_EQ(messages.size(), 0) << QtValue::toDisplayString(messages).toStdString();
    }

    Preferences preferences(nullptr, &store);
    const struct {
        const char* key;
        QVariant value;
    } defaults[] = {
        // An empty folder means the one the program derives.
        {"app.userFolder", QString()},
        {"app.saveFolder", QString()},
        {"app.scriptFolder", QString()},
        {"app.tdbFolder", QString()},
        {"app.ateMode", false},
        {"app.nativeText", true},
        {"app.lightDarkTheme", qlonglong(0)},
        {"app.defaultPrinter", QString()},
        {"app.autoSave", false},
        {"app.saveFileMask", QString()},
        {"app.logComms", false},
        {"app.preLua", QString()},
        {"app.defaultFactoryMode", true},
        {"app.serialBaud", qlonglong(0)},
        {"app.serialBits", qlonglong(8)},
        {"app.serialParity", QStringLiteral("None")},
        {"app.serialStop", qlonglong(1)},
        {"app.consoleTimestamps", false},
        {"app.defaultRangeModeY", qlonglong(0)},
    };
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.key);
        const QVariant value = preferences.get(QString::fromLatin1(d.key));
        EXPECT_EQ(value.metaType(), d.value.metaType()) << value.typeName();
        EXPECT_EQ(value, d.value);
    }

    // They are defaults, not values: nothing of them is written back.
    int written = 0;
    store.forEach([&](const kest::Value&, const kest::Value&) { ++written; });
    EXPECT_EQ(written, 0);
}

TEST(ProgramData, DeviceDatabaseHoldsTheConnectionModes)
{
    TagDB database;
    const QStringList files = filesOf(kData + QStringLiteral("/db"), QStringLiteral("*.tdb"));
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const kest::Value errors = database.loadFile("", file.toStdString());
        EXPECT_EQ(errors.size(), 0) << QtValue::toDisplayString(errors).toStdString();
    }

    std::set<std::string> names;
    database.keys("", "connectMode.*", names);
    EXPECT_EQ(names, (std::set<std::string>{"connectMode.auto", "connectMode.nimb", "connectMode.t3",
                                            "connectMode.tarn", "connectMode.terminal", "connectMode.tessel3"}));

    // Read as the connection modes read them: with the factory tag.
    const TagDB::Tags factory{{"factory", "1"}};
    const struct {
        const char* name;
        const char* hint;
        bool isDefault;
    } modes[] = {
        {"connectMode.auto", "any", true},
        {"connectMode.nimb", "nimb", false},
        {"connectMode.t3", "t3", false},
        {"connectMode.tarn", "tarn", false},
        {"connectMode.terminal", "terminal", false},
        {"connectMode.tessel3", "tessel3", false},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        kest::Value mode;
        ASSERT_TRUE(database.lookup("", m.name, factory, mode));
        ASSERT_TRUE(mode.isMap());
        const QVariantMap fields = QtValue::toVariant(mode).toMap();
        EXPECT_EQ(fields.value(QStringLiteral("hint")).toString(), QLatin1String(m.hint));
        EXPECT_FALSE(fields.value(QStringLiteral("text")).toString().isEmpty());
        EXPECT_EQ(fields.value(QStringLiteral("default"), false).toBool(), m.isDefault);
    }
}

} // namespace
