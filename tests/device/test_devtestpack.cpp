// The device test pack itself: every file loads without a message, and the
// program's pack manager registers it for its device types.

#include "DevtestEnvironment.h"

#include "qtvalue/QtValue.h"
#include "tagdb/TagDB.h"

#include <QDirIterator>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(DevtestPack, EveryDatabaseFileLoadsCleanly)
{
    QDirIterator files(DevtestEnvironment::packFolder(), {QStringLiteral("*.tdb")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        TagDB db;
        const kest::Value errors = db.loadFile("x", path.toStdString());
        EXPECT_EQ(errors.size(), 0) << path.toStdString() << ": " << QtValue::toDisplayString(errors).toStdString();
        ++count;
    }
    EXPECT_GE(count, 4);
}

TEST(DevtestPack, ThePackServesTheSimulatedDeviceTypes)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    for (const char* type :
         {"devtest", "nimb", "t3", "tessel3", "varden", "Hollinb", "TarnB", "Tarn", "terminal", "pollfast", "pollbaud"})
        EXPECT_EQ(environment.packs().packForDevice(QString::fromLatin1(type)).name, QStringLiteral("devtest")) << type;
    for (const char* type : {"", "dev", "Nimb", "poll"})
        EXPECT_EQ(environment.packs().packForDevice(QString::fromLatin1(type)).name, QString()) << type;
}

TEST(DevtestPack, ThePagesRowsResolveForTheirTypes)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const TagDB& db = environment.database();
    // What a page reads, as it reads it: its type, factory mode on.
    const auto read = [&db](const char* name, const char* type) {
        kest::Value value;
        const TagDB::Tags tags{{"dev", type}, {"factory", "1"}, {"app", ""}};
        return db.lookup("devtest", name, tags, value) ? QtValue::toDisplayString(value) : QStringLiteral("(none)");
    };
    const struct {
        const char* name;
        const char* type;
        const char* value; // as displayed; "(none)" when missing
    } cases[] = {
        {"products.name", "nimb", "Devtest Nimb"},
        {"products.urlHome", "nimb", "https://example.com/devtest/nimb"},
        {"products.name", "Hollinb", "(none)"}, // served, without product facts
        {"products.name", "terminal", "Devtest Terminal"},
        {"capability.disciplining.sync", "nimb", "true"},
        {"capability.disciplining.sync", "TarnB", "(none)"},
        {"capability.alarm.0x1a", "varden", "Beam current low"},
        {"capability.alarm.0x5", "Hollinb", "Oven temperature out of range"},
        {"capability.alarm.0x2", "Hollinb", "(none)"},
        {"capability.console.deviceCommandEscapeChars", "Tarn", "#;"},
        {"connection.pollIntervalMin", "varden", "500"},
        {"connection.pollIntervalMax", "varden", "10000"},
        {"connection.pollIntervalMax", "Tarn", "(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.name, c.type), QString::fromUtf8(c.value)) << c.name << " " << c.type;

    // A tool of each list the pages show.
    for (const auto& [entry, type] :
         std::initializer_list<std::pair<const char*, const char*>>{{"tools.telemetry", "nimb"},
                                                                    {"tools.eventlog", "Tarn"},
                                                                    {"statusbar.serial", "terminal"},
                                                                    {"statusbar.alarms", "varden"},
                                                                    {"quickCommands.sync", "nimb"},
                                                                    {"overview.auth", "nimb"}}) {
        kest::Value item;
        ASSERT_TRUE(db.lookup("devtest", entry, {{"dev", type}}, item)) << entry << " " << type;
        EXPECT_EQ(QtValue::toString(item.get(kest::Value::fromStatic("id"))), QString::fromLatin1(entry));
    }

    // Bit descriptors: bit 5 described, bit 0 not, one key that is no bit.
    kest::Value alarm;
    ASSERT_TRUE(db.lookup("devtest", "parameters.Alarm", {{"dev", "nimb"}}, alarm));
    const QVariantMap bits = QtValue::toVariant(alarm.get(kest::Value::fromStatic("bits"))).toMap();
    EXPECT_TRUE(bits.contains(QStringLiteral("5")));
    EXPECT_FALSE(bits.contains(QStringLiteral("0")));
    EXPECT_TRUE(bits.contains(QStringLiteral("x1")));
}

} // namespace
