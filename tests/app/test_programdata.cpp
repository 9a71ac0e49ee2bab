// The data files that ship beside the program: every default settings file
// loads without a message and gives the program's keys their defaults.

#include "app/Preferences.h"
#include "app/SettingsFiles.h"
#include "core/Nvdb.h"
#include "core/QtValue.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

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

} // namespace
