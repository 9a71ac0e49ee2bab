// Loading a device database folder: files in name order without regard to
// case, then the factory subfolder; every error text becomes a warning.
#include "tests/tagdb/TdbFixture.h"

#include "app/packs/PackManager.h"
#include "tagdb/TagDB.h"
#include "tests/support/MessageCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The warnings among the captured messages, in order.
std::vector<std::string> warnings(const MessageCapture& capture)
{
    std::vector<std::string> out;
    for (const MessageCapture::Message& m : capture.messages()) {
        if (m.type == QtWarningMsg)
            out.push_back(m.text.toStdString());
    }
    return out;
}

TEST(PackManagerTdb, FolderLoadLogsEveryErrorAndFillsTheSegment)
{
    TagDB db;
    PackManager packs(nullptr, &db);
    MessageCapture log;
    packs.loadTdbFolder(QStringLiteral("fixpack"), QString::fromStdString(tdbfixture::folder()));
    EXPECT_EQ(warnings(log), tdbfixture::expectedMessages());
    tdbfixture::expectLookups(db, "fixpack");
    kest::Value ignored;
    EXPECT_FALSE(db.lookup("other", "products.name", {{"dev", "x1"}}, ignored));
}

TEST(PackManagerTdb, AFactoryFolderLoadsOnlyItself)
{
    TagDB db;
    PackManager packs(nullptr, &db);
    MessageCapture log;
    packs.loadTdbFolder(QString(), QString::fromStdString(tdbfixture::folder() + "/factory"));
    // The factory file's message comes last in the whole folder's list.
    EXPECT_EQ(warnings(log), std::vector<std::string>{tdbfixture::expectedMessages().back()});
    std::set<std::string> names;
    db.keys("", "*", names);
    EXPECT_EQ(names, (std::set<std::string>{"factory.only", "same.entry"}));
}

TEST(PackManagerTdb, AMissingFolderIsSkippedSilently)
{
    TagDB db;
    PackManager packs(nullptr, &db);
    MessageCapture log;
    packs.loadTdbFolder(QString(), QString::fromStdString(tdbfixture::folder() + "/no such folder"));
    packs.loadTdbFolder(QString(), QString::fromStdString(tdbfixture::folder() + "/a.tdb")); // a file, no folder
    EXPECT_TRUE(warnings(log).empty());
    std::set<std::string> names;
    db.keys("", "*", names);
    EXPECT_TRUE(names.empty());
}

} // namespace
