// The device test pack itself: every file loads without a message, and the
// program's pack manager registers it for its device types.

#include "DevtestEnvironment.h"

#include "qtvalue/QtValue.h"
#include "tagdb/TagDB.h"

#include <QDirIterator>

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
         {"devtest", "nimb", "t3", "tessel3", "varden", "Hollinb", "TarnB", "Tarn", "pollfast", "pollbaud"})
        EXPECT_EQ(environment.packs().packForDevice(QString::fromLatin1(type)).name, QStringLiteral("devtest")) << type;
    for (const char* type : {"", "dev", "Nimb", "poll"})
        EXPECT_EQ(environment.packs().packForDevice(QString::fromLatin1(type)).name, QString()) << type;
}

} // namespace
