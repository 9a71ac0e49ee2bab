// The pack manager: which packs a start finds, the list model QML sees, the
// registry of device types, the database folders it loads, and installing
// through it.

#include "app/packs/DocManager.h"
#include "app/packs/PackManager.h"
#include "app/PathSupport.h"
#include "tagdb/TagDB.h"
#include "qtvalue/QtValue.h"

#include "tests/app/packs/PackTestSupport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace packtest;

namespace {

QByteArray manifest(const char* name, const char* version, const char* description = "", const char* device = nullptr)
{
    QByteArray text = QByteArray("{\"type\": \"packs\", \"name\": \"") + name + "\", \"version\": \"" + version +
                      "\", \"description\": \"" + description + "\"";
    if (device)
        text += QByteArray(", \"device\": \"") + device + "\"";
    return text + "}";
}

// A program folder and a separate configuration folder under one temporary
// folder, each with a "packs" folder the test fills.
class PackManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_folders = {path("program"), path("config"), path("user/db")};
    }

    QString path(const QString& relative) const { return QDir(m_root.path()).filePath(relative); }

    // Writes <root>/<where>/packs/<folder>/manifest.json.
    void addPack(const QString& where, const QString& folder, const QByteArray& manifestText)
    {
        ASSERT_TRUE(writeFile(path(where + QStringLiteral("/packs/") + folder + QStringLiteral("/manifest.json")),
                              manifestText));
    }

    // Copies a fixture pack to <root>/<where>/packs/<folder>.
    void copyPack(const QString& fixture, const QString& where, const QString& folder)
    {
        ASSERT_TRUE(copyTree(QDir(fixtures()).filePath(fixture), path(where + QStringLiteral("/packs/") + folder)));
    }

    // name, version and folder name of every listed pack, as "name version folder".
    static QStringList listed(const PackManager& packs)
    {
        QStringList rows;
        for (int r = 0; r < packs.rowCount(); ++r) {
            const QModelIndex index = packs.index(r, 0);
            const quint32 v = packs.data(index, PackManager::VersionRole).toUInt();
            rows << QStringLiteral("%1 %2.%3.%4.%5 %6")
                        .arg(packs.data(index, PackManager::PackNameRole).toString())
                        .arg(v >> 24)
                        .arg((v >> 16) & 0xff)
                        .arg((v >> 8) & 0xff)
                        .arg(v & 0xff)
                        .arg(QFileInfo(packs.data(index, PackManager::PathRole).toString()).fileName());
        }
        return rows;
    }

    QTemporaryDir m_root;
    PackManager::Folders m_folders;
    TagDB m_db;
};

TEST_F(PackManagerTest, NewestVersionOfANameKeepsThePlaceWhereTheNameWasFirstFound)
{
    const struct {
        const char* firstVersion;  // in subfolder "a-abc"
        const char* secondVersion; // in subfolder "c-abc"
        QStringList expected;
    } cases[] = {
        {"2.39.0.1", "2.39.0.2", {"abc 2.39.0.2 c-abc", "other 2.39.0.0 b-other"}},
        {"2.39.0.2", "2.39.0.1", {"abc 2.39.0.2 a-abc", "other 2.39.0.0 b-other"}},
        // Equal versions: the first found stays.
        {"2.39.0.1", "2.39.0.1", {"abc 2.39.0.1 a-abc", "other 2.39.0.0 b-other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstVersion);
        QDir(path("program")).removeRecursively();
        addPack("program", "a-abc", manifest("abc", c.firstVersion));
        addPack("program", "b-other", manifest("other", "2.39.0.0"));
        addPack("program", "c-abc", manifest("abc", c.secondVersion));
        PackManager packs(nullptr, &m_db);
        packs.refresh(m_folders);
        EXPECT_EQ(listed(packs), c.expected);
    }
}

TEST_F(PackManagerTest, ProgramFolderIsScannedBeforeTheConfigurationFolder)
{
    // Equal versions: the program's copy. A newer one in the configuration
    // folder takes over the program's place in the list.
    addPack("program", "abc", manifest("abc", "2.39.0.1"));
    addPack("program", "xyz", manifest("xyz", "2.39.0.1"));
    addPack("config", "abc", manifest("abc", "2.39.0.1", "configuration copy"));
    addPack("config", "xyz", manifest("xyz", "2.39.0.3"));
    addPack("config", "new", manifest("new", "2.39.0.0"));
    PackManager packs(nullptr, &m_db);
    packs.refresh(m_folders);
    EXPECT_EQ(listed(packs), (QStringList{"abc 2.39.0.1 abc", "xyz 2.39.0.3 xyz", "new 2.39.0.0 new"}));
    EXPECT_EQ(packs.packByName("abc").path, path("program/packs/abc"));
    EXPECT_EQ(packs.packByName("xyz").path, path("config/packs/xyz"));

    // When the configuration folder is the program folder it is read once.
    PackManager same(nullptr, &m_db);
    same.refresh({path("program"), path("program/."), path("user/db")});
    EXPECT_EQ(listed(same), (QStringList{"abc 2.39.0.1 abc", "xyz 2.39.0.1 xyz"}));
}

TEST_F(PackManagerTest, ManifestProblemsSkipThePackWithTheirMessage)
{
    const QString packsFolder = path("program/packs");
    const QByteArray oversized = manifest("big", "2.39.0.0", QByteArray(1048576, 'x').constData());
    const struct {
        const char* folder;
        QByteArray text;
        QString warning; // with %1 the manifest's path; empty for none
    } cases[] = {
        {"accepted-short", manifest("short", "2.39"), {}},
        {"accepted-top", manifest("top", "2.39.255.255"), {}},
        {"old", manifest("old", "2.38.9.9"), QStringLiteral("%1: Version 2.38.9.9 is out of date")},
        {"modern", manifest("modern", "2.40.0.0"), QStringLiteral("%1: Version 2.40.0.0 is too modern")},
        {"blank", manifest("a b", "2.39.0.0"), QStringLiteral("%1: Name 'a b' is invalid")},
        {"wrong-type", R"({"type": "pack", "name": "t", "version": "2.39.0.0"})", {}},
        {"no-name", R"({"type": "packs", "version": "2.39.0.0"})", {}},
        {"list", R"(["packs"])", {}},
    };
    for (const auto& c : cases)
        addPack("program", c.folder, c.text);
    addPack("program", "oversized", oversized);
    ASSERT_TRUE(QDir().mkpath(packsFolder + QStringLiteral("/no-manifest")));

    MessageCapture log;
    PackManager packs(nullptr, &m_db);
    packs.refresh(m_folders);
    EXPECT_EQ(listed(packs), (QStringList{"short 2.39.0.0 accepted-short", "top 2.39.255.255 accepted-top"}));

    QStringList expected;
    for (const auto& c : cases) {
        if (!c.warning.isEmpty())
            expected << c.warning.arg(packsFolder + QLatin1Char('/') + QLatin1String(c.folder) +
                                      QStringLiteral("/manifest.json"));
    }
    QStringList warnings = log.texts(QtWarningMsg);
    // The oversized manifest is cut at 1 MiB and so no longer ends: one
    // syntax error, reported as "path:line message".
    const QString oversizedPrefix = packsFolder + QStringLiteral("/oversized/manifest.json:1 ");
    const auto isOversized = [&](const QString& w) { return w.startsWith(oversizedPrefix); };
    EXPECT_EQ(std::count_if(warnings.cbegin(), warnings.cend(), isOversized), 1) << warnings.join('\n').toStdString();
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(), isOversized), warnings.end());
    expected.sort();
    warnings.sort();
    EXPECT_EQ(warnings, expected);
}

TEST_F(PackManagerTest, ListModelRowsRolesAndHeaders)
{
    PackManager empty(nullptr, &m_db);
    empty.refresh(m_folders);
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_TRUE(empty.installedPacks().isEmpty());

    addPack("program", "abc", manifest("abc", "2.39.1.2", "ABC & friends"));
    addPack("program", "xyz", manifest("xyz", "2.39.0.0", "XYZ"));
    PackManager packs(nullptr, &m_db);
    QAbstractItemModelTester tester(&packs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    packs.refresh(m_folders);
    ASSERT_EQ(packs.rowCount(), 2);
    EXPECT_EQ(packs.rowCount(packs.index(0, 0)), 0);

    const QModelIndex first = packs.index(0, 0);
    MessageCapture log;
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(PackManager::PackNameRole)})
        EXPECT_EQ(packs.data(first, role), QVariant(QStringLiteral("abc"))) << role;
    EXPECT_EQ(packs.data(first, PackManager::VersionRole), QVariant(0x02270102u));
    EXPECT_EQ(packs.data(first, PackManager::VersionRole).typeId(), QMetaType::UInt);
    EXPECT_EQ(packs.data(first, PackManager::PathRole), QVariant(path("program/packs/abc")));
    EXPECT_EQ(packs.data(first, 259), QVariant(QStringLiteral("ABC & friends")));
    EXPECT_TRUE(log.messages().isEmpty());

    // Out of range and other columns: nothing, silently. Unknown roles: a warning.
    EXPECT_FALSE(packs.data(packs.index(2, 0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(packs.data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_FALSE(packs.data(first, Qt::DecorationRole).isValid());
    EXPECT_FALSE(packs.data(first, 260).isValid());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("PackManager: unrecognized role")), 2);

    const QHash<int, QByteArray> names = {{256, "packName"}, {257, "version"}, {258, "path"}};
    EXPECT_EQ(packs.roleNames(), names);

    const struct {
        int role;
        QVariant header;
    } headers[] = {
        {Qt::DisplayRole, QStringLiteral("packName")},
        {Qt::EditRole, QStringLiteral("packName")},
        {256, QStringLiteral("packName")},
        {257, QStringLiteral("version")},
        {258, QStringLiteral("path")},
        {259, QStringLiteral("description")},
        {Qt::ToolTipRole, QVariant()},
        {260, QVariant()},
    };
    for (const auto& h : headers)
        EXPECT_EQ(packs.headerData(0, Qt::Horizontal, h.role), h.header) << h.role;
    EXPECT_FALSE(packs.headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(packs.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
}

TEST_F(PackManagerTest, DeviceTypesFindThePackWhoseFilterAcceptsThem)
{
    addPack("program", "1-broad", manifest("broad", "2.39.0.0", "", "ab*"));
    addPack("program", "2-exact", manifest("exact", "2.39.0.0", "", "abc"));
    addPack("program", "3-alternatives", manifest("alt", "2.39.0.0", "", "xyz1|xyz2"));
    addPack("program", "4-broad-again", manifest("later", "2.39.0.0", "", "ab*"));
    addPack("program", "5-none", manifest("none", "2.39.0.0"));
    // An upgrade keeps the older version's variant; both lead to one name.
    addPack("program", "6-old", manifest("upgraded", "2.39.0.1", "", "q1"));
    addPack("program", "7-new", manifest("upgraded", "2.39.0.2", "", "q2"));
    PackManager packs(nullptr, &m_db);
    packs.refresh(m_folders);

    const struct {
        const char* type;
        const char* pack; // "" for the built-in entry
    } cases[] = {
        {"abc", "exact"}, // the exact filter is more specific than "ab*"
        {"abd", "broad"}, // equally specific: the first registered
        {"xyz2", "alt"},  {"xyz3", ""}, {"", ""}, {"none", ""}, {"q1", "upgraded"}, {"q2", "upgraded"},
    };
    for (const auto& c : cases) {
        const PackInfo pack = packs.packForDevice(QString::fromUtf8(c.type));
        EXPECT_EQ(pack.name, QString::fromUtf8(c.pack)) << c.type;
        if (*c.pack == '\0') {
            EXPECT_EQ(pack, PackInfo()) << c.type;
        }
    }
    EXPECT_EQ(packs.packForDevice("q1").version, 0x02270002u);
    EXPECT_EQ(packs.packByName("alt").path, path("program/packs/3-alternatives"));
    EXPECT_EQ(packs.packByName("missing"), PackInfo());
    EXPECT_EQ(packs.installedPacks().size(), 6);
    EXPECT_EQ(packs.installedPacks().first().name, QStringLiteral("broad"));
}

TEST_F(PackManagerTest, RefreshLoadsEveryDatabaseFolderInItsOrder)
{
    // Each folder defines "where" without tags (the first loaded wins) and
    // an entry of its own.
    const struct {
        const char* file;
        const char* where;
    } folders[] = {
        {"program/db/a.tdb", "program"},
        {"config/db/a.tdb", "config"},
        {"user/db/a.tdb", "user"},
        {"program/packs/abc/firmware/a.tdb", "firmware"},
    };
    for (const auto& f : folders) {
        ASSERT_TRUE(
            writeFile(path(f.file), QByteArray("where := \"") + f.where + "\"\nfrom." + f.where + " := true\n"));
    }
    addPack("program", "abc", manifest("abc", "2.39.1.0", "", "abc*"));
    ASSERT_TRUE(writeFile(path("program/packs/abc/db/abc.tdb"), "where := \"pack\"\nfrom.pack := true\n"));

    PackManager packs(nullptr, &m_db);
    packs.refresh(m_folders);
    kest::Value value;
    ASSERT_TRUE(m_db.lookup("", "where", {}, value));
    EXPECT_EQ(QtValue::toString(value), QStringLiteral("program"));
    for (const auto& f : folders)
        EXPECT_TRUE(m_db.lookup("", std::string("from.") + f.where, {}, value)) << f.where;
    // A pack's own db goes into its segment only.
    EXPECT_FALSE(m_db.lookup("", "from.pack", {}, value));
    ASSERT_TRUE(m_db.lookup("abc", "where", {}, value));
    EXPECT_EQ(QtValue::toString(value), QStringLiteral("pack"));
}

TEST_F(PackManagerTest, InstalledArchivesTakeEffectAtTheNextRefresh)
{
    PathSupport::setConfigFolder(path("config"));
    PackManager packs(nullptr, &m_db);
    packs.refresh(m_folders);
    ASSERT_EQ(packs.rowCount(), 0);

    for (const char* version : {"2.39.2.0", "2.39.1.0"}) {
        const QString source = path(QStringLiteral("work/") + QLatin1String(version));
        ASSERT_TRUE(copyTree(QDir(fixtures()).filePath(QStringLiteral("abc")), source));
        ASSERT_TRUE(writeFile(source + QStringLiteral("/manifest.json"), manifest("abc", version, "", "abc*")));
        const QString archive =
            path(QStringLiteral("downloads/abc-") + QLatin1String(version) + QStringLiteral(".opz"));
        ASSERT_TRUE(zipFolder(source, archive));
        EXPECT_EQ(packs.install(archive), QString());
    }
    // The running program's list is unchanged; the next start sees both
    // folders and keeps the higher version.
    EXPECT_EQ(packs.rowCount(), 0);
    EXPECT_TRUE(QFileInfo(path("config/packs/abc-v2.39.1.0")).isDir());
    PackManager next(nullptr, &m_db);
    next.refresh(m_folders);
    EXPECT_EQ(listed(next), QStringList{"abc 2.39.2.0 abc-v2.39.2.0"});
    EXPECT_EQ(next.packForDevice("abc1").documentation, path("config/packs/abc-v2.39.2.0/docs/lua/index.html"));
    PathSupport::setConfigFolder(QString());
}

TEST_F(PackManagerTest, DocumentationIndexListsTheInstalledPacks)
{
    copyPack("abc", "program", "abc");
    copyPack("xyz", "program", "xyz");
    PackManager packs(nullptr, &m_db);
    packs.refresh(m_folders);
    ASSERT_EQ(packs.rowCount(), 2);
    ASSERT_TRUE(packs.packByName("xyz").documentation.isEmpty());

    PathSupport::setConfigFolder(path("config"));
    ASSERT_TRUE(QDir().mkpath(path("config")));
    DocManager docs(nullptr, &packs);
    const QString page = docs.getLuaDocIndexPath();
    EXPECT_EQ(page, path("config/index.html"));
    EXPECT_EQ(readFile(page),
              DocManager::indexPage(QCoreApplication::applicationDirPath(), packs.installedPacks()).toUtf8());
    EXPECT_TRUE(readFile(page).contains("abc/docs/lua/index.html\">abc</a></td>"
                                        "<td class=\"summary\">ABC clocks &amp; oscillators &lt;all models&gt;</td>"));
    EXPECT_FALSE(readFile(page).contains(">xyz<"));
    const ToolResult lint = runTool(xmllintTool(), {QStringLiteral("--noout"), QStringLiteral("--nonet"), page});
    EXPECT_EQ(lint.exitCode, 0) << lint.output.constData();

    // A configuration folder where the page cannot be written.
    PathSupport::setConfigFolder(path("config/missing"));
    EXPECT_EQ(docs.getLuaDocIndexPath(), QString());
    PathSupport::setConfigFolder(QString());
}

} // namespace
