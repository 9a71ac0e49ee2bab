// Installing pack archives: what lands in the packs folder, what is refused,
// and that nothing outside the packs folder ever changes.

#include "app/packs/PackArchive.h"
#include "app/packs/PackInstaller.h"

#include "tests/app/packs/PackTestSupport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace packtest;

namespace {

// A temporary HOME with a configuration folder, an unrelated file, and the
// folders that hold the archives: installing may change only config/packs.
class PackInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(writeFile(path("config/app.nvd"), "app.userFolder := \"x\"\n"));
        ASSERT_TRUE(writeFile(path("Documents/keep.txt"), "keep me\n"));
        ASSERT_TRUE(QDir().mkpath(path("downloads")));
    }

    QString home() const { return m_home.path(); }
    QString path(const QString& relative) const { return QDir(home()).filePath(relative); }
    QString packs() const { return path(QStringLiteral("config/packs")); }

    // The fixture pack abc, with the manifest's version replaced and the
    // given files added or removed, zipped into downloads/<name>.
    QString makeAbcArchive(const QString& name, const QString& version, const QMap<QString, QByteArray>& add = {},
                           const QStringList& remove = {})
    {
        const QString source = path(QStringLiteral("work/") + name);
        QDir(source).removeRecursively();
        EXPECT_TRUE(copyTree(QDir(fixtures()).filePath(QStringLiteral("abc")), source));
        QByteArray manifest = readFile(QDir(source).filePath(QStringLiteral("manifest.json")));
        manifest.replace("2.39.1.0", version.toUtf8());
        EXPECT_TRUE(writeFile(QDir(source).filePath(QStringLiteral("manifest.json")), manifest));
        for (auto it = add.cbegin(); it != add.cend(); ++it)
            EXPECT_TRUE(writeFile(QDir(source).filePath(it.key()), it.value()));
        for (const QString& relative : remove) {
            const QString victim = QDir(source).filePath(relative);
            if (QFileInfo(victim).isDir())
                QDir(victim).removeRecursively();
            else
                QFile::remove(victim);
        }
        const QString archive = path(QStringLiteral("downloads/") + name);
        EXPECT_TRUE(zipFolder(source, archive));
        QDir(path(QStringLiteral("work"))).removeRecursively();
        return archive;
    }

    // diff -r between `unzip -d` of the archive and the folder: "" when equal.
    QString differenceFromUnzip(const QString& archive, const QString& folder)
    {
        QTemporaryDir reference;
        EXPECT_TRUE(reference.isValid());
        const ToolResult unzip =
            runTool(unzipTool(), {QStringLiteral("-q"), archive, QStringLiteral("-d"), reference.path()});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output.constData();
        const ToolResult diff = runTool(diffTool(), {QStringLiteral("-r"), reference.path(), folder});
        if (diff.exitCode == 0 && diff.output.isEmpty())
            return {};
        return QStringLiteral("exit %1: %2").arg(diff.exitCode).arg(QString::fromUtf8(diff.output));
    }

    QStringList packFolders() const
    {
        return QDir(packs()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                       QDir::Name);
    }

    TemporaryHome m_home;
};

TEST_F(PackInstallTest, ArchiveMadeWithZipInstallsAsUnzipExtractsIt)
{
    const QString archive = makeAbcArchive(QStringLiteral("abc.opz"), QStringLiteral("2.39.1.0"));
    const auto outside = listTree(home(), {QStringLiteral("config/packs")});

    MessageCapture log;
    PackInstaller installer(packs());
    EXPECT_EQ(installer.install(archive), QString());

    const QString target = packs() + QStringLiteral("/abc-v2.39.1.0");
    EXPECT_EQ(packFolders(), QStringList{QStringLiteral("abc-v2.39.1.0")});
    EXPECT_EQ(differenceFromUnzip(archive, target), QString());
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("Installed %1 to %2").arg(archive, target)), 1);
    EXPECT_EQ(listTree(home(), {QStringLiteral("config/packs")}), outside);
}

TEST_F(PackInstallTest, SameVersionReplacesTheFolderAndAnotherVersionAddsOne)
{
    PackInstaller installer(packs());
    const QString first = makeAbcArchive(QStringLiteral("abc-1.opz"), QStringLiteral("2.39.1.0"));
    ASSERT_EQ(installer.install(first), QString());
    const QString target = packs() + QStringLiteral("/abc-v2.39.1.0");
    ASSERT_TRUE(QFile::exists(target + QStringLiteral("/scripts/tools/config.lua")));

    // Same version, other content: the folder becomes the new archive's,
    // with nothing of the old one left over.
    const QString second = makeAbcArchive(QStringLiteral("abc-2.opz"), QStringLiteral("2.39.1.0"),
                                          {{QStringLiteral("docs/new.txt"), "new\n"}}, {QStringLiteral("scripts")});
    EXPECT_EQ(installer.install(second), QString());
    EXPECT_EQ(packFolders(), QStringList{QStringLiteral("abc-v2.39.1.0")});
    EXPECT_EQ(differenceFromUnzip(second, target), QString());
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/scripts")));

    // Another version: a second folder, the first one untouched. Leading
    // zeros do not reach the folder name.
    const QString other = makeAbcArchive(QStringLiteral("abc-3.opz"), QStringLiteral("002.039.002.000"));
    EXPECT_EQ(installer.install(other), QString());
    EXPECT_EQ(packFolders(), (QStringList{QStringLiteral("abc-v2.39.1.0"), QStringLiteral("abc-v2.39.2.0")}));
    EXPECT_EQ(differenceFromUnzip(second, target), QString());
    EXPECT_EQ(differenceFromUnzip(other, packs() + QStringLiteral("/abc-v2.39.2.0")), QString());
}

// A version of fewer than four numbers counts the missing ones as 0, as a
// pack in a packs folder does: "2.39" is 2.39.0.0 and installs there. Any
// other text stays refused.
TEST_F(PackInstallTest, ShortVersionsInstallAsTheirFourNumbers)
{
    PackInstaller installer(packs());
    const struct {
        const char* version;
        const char* folder; // null: refused as not compatible
    } cases[] = {
        {"2.39", "abc-v2.39.0.0"}, {"2.39.4", "abc-v2.39.4.0"}, {"2.39.0.0", "abc-v2.39.0.0"},
        {"2.39.0.0.0", nullptr},   {"2.39.", nullptr},          {"2.39..1", nullptr},
        {"2.39.1000", nullptr},    {"2.39.1 ", nullptr},        {"2.39.1/x", nullptr},
    };
    int archives = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString archive =
            makeAbcArchive(QStringLiteral("abc-%1.opz").arg(++archives), QString::fromUtf8(c.version));
        const QString expected = c.folder ? QString() : QStringLiteral("File is not compatible");
        const auto before = listTree(home());
        const PackArchiveSummary summary = readPackArchiveSummary(archive);
        EXPECT_EQ(summary.result, expected);
        EXPECT_EQ(summary.version, QString::fromUtf8(c.version));
        EXPECT_EQ(installer.install(archive), expected);
        if (c.folder) {
            EXPECT_EQ(differenceFromUnzip(archive, packs() + QLatin1Char('/') + QLatin1String(c.folder)), QString());
        } else {
            EXPECT_EQ(listTree(home()), before);
        }
    }
    EXPECT_EQ(packFolders(), (QStringList{QStringLiteral("abc-v2.39.0.0"), QStringLiteral("abc-v2.39.4.0")}));
}

TEST_F(PackInstallTest, HostileArchivesAreRefusedWithTheirTextAndChangeNothing)
{
    const ToolResult made =
        runTool(pythonTool(), {QDir(fixtures()).filePath(QStringLiteral("make_hostile_archives.py")),
                               path(QStringLiteral("downloads"))});
    ASSERT_EQ(made.exitCode, 0) << made.output.constData();

    // An installed pack under the very folder name the hostile archives
    // claim (evil 2.39.0.0), which each refusal must leave as it is.
    const QString evilSource = path(QStringLiteral("work/evil"));
    ASSERT_TRUE(writeFile(evilSource + QStringLiteral("/manifest.json"),
                          R"({"type": "packs", "name": "evil", "version": "2.39.0.0"})"));
    ASSERT_TRUE(writeFile(evilSource + QStringLiteral("/docs/readme.txt"), "the installed one\n"));
    ASSERT_TRUE(zipFolder(evilSource, path(QStringLiteral("work/evil.opz"))));
    PackInstaller installer(packs());
    ASSERT_EQ(installer.install(path(QStringLiteral("work/evil.opz"))), QString());
    QDir(path(QStringLiteral("work"))).removeRecursively();

    const QString extractFailure = QStringLiteral("Failed to extract %1 from %2");
    const QString notCompatible = QStringLiteral("File is not compatible");
    const QString invalid = QStringLiteral("Invalid file format");
    // Said as such, so that the user does not look for another archive.
    const QString tooManyFiles = QStringLiteral("Pack is too large: more than 10000 files");
    const QString tooManyBytes = QStringLiteral("Pack is too large: more than 1024 MB unpacked");
    const struct {
        const char* file;
        const char* entry; // for "Failed to extract"; null for the other texts
        QString result;
        bool seenInManifestCheck = true; // false: only extracting the data shows it
    } cases[] = {
        {"dotdot.opz", "../x", extractFailure},
        {"deep-dotdot.opz", "docs/../../x", extractFailure},
        {"absolute.opz", "/x", extractFailure},
        {"drive.opz", "C:/x", extractFailure},
        {"backslash.opz", "a\\b", extractFailure},
        {"dot.opz", ".", extractFailure},
        {"dot-slash.opz", "./", extractFailure},
        {"docs-dot.opz", "docs/.", extractFailure},
        {"symlink.opz", "docs/link", extractFailure},
        {"lying-size.opz", "data.bin", extractFailure, false},
        {"version-path.opz", nullptr, notCompatible},
        {"version-newline.opz", nullptr, notCompatible},
        {"big-manifest.opz", nullptr, notCompatible},
        {"nested-manifest.opz", nullptr, notCompatible},
        {"empty.opz", nullptr, notCompatible},
        {"too-many.opz", nullptr, tooManyFiles},
        {"huge.opz", nullptr, tooManyBytes},
        {"huge-total.opz", nullptr, tooManyBytes},
        {"not-a-zip.opz", nullptr, invalid},
        {"zero-bytes.opz", nullptr, invalid},
        {"missing.opz", nullptr, invalid},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString archive = path(QStringLiteral("downloads/") + QLatin1String(c.file));
        const QString expected = c.entry ? c.result.arg(QString::fromUtf8(c.entry), archive) : c.result;
        const auto before = listTree(home());

        // The confirmation's reader sees the same verdict and writes nothing.
        EXPECT_EQ(readPackArchiveSummary(archive).result, c.seenInManifestCheck ? expected : QString());
        EXPECT_EQ(listTree(home()), before);

        MessageCapture log;
        EXPECT_EQ(installer.install(archive), expected);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("%1 not installed: %2").arg(archive, expected)), 1);
        EXPECT_EQ(listTree(home()), before);
    }
    EXPECT_EQ(readFile(packs() + QStringLiteral("/evil-v2.39.0.0/docs/readme.txt")), "the installed one\n");
}

TEST_F(PackInstallTest, AFailedReplaceStepLeavesTheInstalledVersion)
{
    const QString first = makeAbcArchive(QStringLiteral("abc-1.opz"), QStringLiteral("2.39.1.0"));
    const QString second = makeAbcArchive(QStringLiteral("abc-2.opz"), QStringLiteral("2.39.1.0"),
                                          {{QStringLiteral("docs/new.txt"), "new\n"}}, {QStringLiteral("scripts")});
    const QString target = packs() + QStringLiteral("/abc-v2.39.1.0");

    // Rename number 1 moves the installed pack aside, number 2 moves the
    // new one in; either may fail.
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        QDir(packs()).removeRecursively();
        PackInstaller installer(packs());
        ASSERT_EQ(installer.install(first), QString());
        const auto before = listTree(home());

        int calls = 0;
        installer.setRename(
            [&](const QString& from, const QString& to) { return ++calls != failing && QDir().rename(from, to); });
        EXPECT_EQ(installer.install(second), QStringLiteral("Failed to replace ") + target);
        EXPECT_EQ(differenceFromUnzip(first, target), QString());
        EXPECT_EQ(listTree(home()), before);

        // With the file system's renames back, the same archive goes in.
        installer.setRename(nullptr);
        EXPECT_EQ(installer.install(second), QString());
        EXPECT_EQ(differenceFromUnzip(second, target), QString());
        EXPECT_EQ(packFolders(), QStringList{QStringLiteral("abc-v2.39.1.0")});
    }
}

TEST_F(PackInstallTest, APacksFolderThatCannotBeMadeGivesFailedToCreate)
{
    const QString archive = makeAbcArchive(QStringLiteral("abc.opz"), QStringLiteral("2.39.1.0"));
    ASSERT_TRUE(writeFile(packs(), "a file where the packs folder should be\n"));
    const auto before = listTree(home());
    PackInstaller installer(packs());
    EXPECT_EQ(installer.install(archive),
              QStringLiteral("Failed to create ") + packs() + QStringLiteral("/__abc-v2.39.1.0"));
    EXPECT_EQ(listTree(home()), before);
}

TEST_F(PackInstallTest, AnInstalledPackNamedLikeAStagingFolderStays)
{
    // Pack names may begin with "__", the staging prefix: an installed pack
    // "__abc" 2.39.1.0 sits exactly where installing abc 2.39.1.0 stages.
    const QString installed = packs() + QStringLiteral("/__abc-v2.39.1.0");
    ASSERT_TRUE(copyTree(QDir(fixtures()).filePath(QStringLiteral("abc")), installed));
    QByteArray manifest = readFile(installed + QStringLiteral("/manifest.json"));
    manifest.replace("\"name\": \"abc\"", "\"name\": \"__abc\"");
    ASSERT_TRUE(writeFile(installed + QStringLiteral("/manifest.json"), manifest));
    const QString archive = makeAbcArchive(QStringLiteral("abc.opz"), QStringLiteral("2.39.1.0"));
    const auto before = listTree(home(), {QStringLiteral("downloads")});

    PackInstaller installer(packs());
    EXPECT_EQ(installer.install(archive), QStringLiteral("Failed to create ") + installed);
    EXPECT_EQ(listTree(home(), {QStringLiteral("downloads")}), before);

    // A leftover of an install cut short (its manifest names abc) is no pack
    // of that name and is cleared as before.
    QDir(installed).removeRecursively();
    ASSERT_TRUE(copyTree(QDir(fixtures()).filePath(QStringLiteral("abc")), installed));
    EXPECT_EQ(installer.install(archive), QString());
    EXPECT_EQ(packFolders(), QStringList{QStringLiteral("abc-v2.39.1.0")});
}

TEST_F(PackInstallTest, LinksInThePacksFolderAreRemovedAsLinksOnly)
{
    // A staging or target name that is a link to a folder elsewhere: the
    // installer replaces the link and never deletes what it points to.
    const QString archive = makeAbcArchive(QStringLiteral("abc.opz"), QStringLiteral("2.39.1.0"));
    ASSERT_TRUE(QDir().mkpath(packs()));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Documents")), packs() + QStringLiteral("/__abc-v2.39.1.0")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Documents")), packs() + QStringLiteral("/abc-v2.39.1.0")));
    const auto outside = listTree(home(), {QStringLiteral("config/packs")});

    PackInstaller installer(packs());
    EXPECT_EQ(installer.install(archive), QString());
    EXPECT_EQ(listTree(home(), {QStringLiteral("config/packs")}), outside);
    EXPECT_FALSE(QFileInfo(packs() + QStringLiteral("/abc-v2.39.1.0")).isSymLink());
    EXPECT_EQ(differenceFromUnzip(archive, packs() + QStringLiteral("/abc-v2.39.1.0")), QString());
    EXPECT_EQ(packFolders(), QStringList{QStringLiteral("abc-v2.39.1.0")});
}

TEST_F(PackInstallTest, SummaryOfAGoodArchiveNamesThePack)
{
    const QString archive = makeAbcArchive(QStringLiteral("abc.opz"), QStringLiteral("2.39.1.7"));
    const auto before = listTree(home());
    const PackArchiveSummary summary = readPackArchiveSummary(archive);
    EXPECT_EQ(summary.result, QString());
    EXPECT_EQ(summary.name, QStringLiteral("abc"));
    EXPECT_EQ(summary.version, QStringLiteral("2.39.1.7"));
    EXPECT_EQ(summary.description, QStringLiteral("ABC clocks & oscillators <all models>"));
    EXPECT_EQ(listTree(home()), before);
}

TEST(PackArchiveNames, OnlyNamesThatStayInsideTheFolderAreSafe)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"manifest.json", true}, {"docs/lua/index.html", true},
        {"docs/", true},         {"a b/c d.txt", true},
        {"./docs/x", false},     {".", false},
        {"./", false},           {"docs/.", false},
        {"docs/./x", false},     {".x/y.", true},
        {"..x/y..", true},       {"", false},
        {"/x", false},           {"../x", false},
        {"docs/../../x", false}, {"docs/..", false},
        {"..", false},           {"C:/x", false},
        {"C:x", false},          {"a:stream", false},
        {"a\\b", false},         {"\\x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackArchive::isSafeEntryName(QByteArray(c.name)), c.safe) << c.name;
}

TEST(PackArchiveNames, FolderNameIsBuiltFromTheParsedNumbers)
{
    const struct {
        const char* version;
        const char* folder;
    } cases[] = {
        {"2.39.1.0", "abc-v2.39.1.0"}, {"002.039.001.000", "abc-v2.39.1.0"}, {"2.39.255.999", "abc-v2.39.255.999"},
        {"2.39", "abc-v2.39.0.0"},     {"2.39.7", "abc-v2.39.7.0"},          {"002.039", "abc-v2.39.0.0"},
    };
    for (const auto& c : cases) {
        PackArchiveManifest manifest;
        manifest.name = QStringLiteral("abc");
        manifest.version = QString::fromUtf8(c.version);
        EXPECT_EQ(manifest.folderName(), QString::fromUtf8(c.folder)) << c.version;
    }
}

} // namespace
