// Tool pages of a device-support pack: which row files name one, and that a
// page loads only from inside the pack's qml folder, however the row spells
// its way out (".." in either separator, a link that points elsewhere).

#include "app/packs/PackToolPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kOutside = QStringLiteral("the file lies outside the pack's qml folder");
const QString kMissing = QStringLiteral("no such file");

bool writeFile(const QString& path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write("import Oscillarium\nDeviceTool {}\n") > 0;
}

// A pack folder with pages, a page outside its qml folder, links into and
// out of that folder, and a link to the whole pack (as the staged program
// links its test pack).
class PackToolPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(writeFile(pack(QStringLiteral("qml/PackTool.qml"))));
        ASSERT_TRUE(writeFile(pack(QStringLiteral("qml/sub/Deep.qml"))));
        ASSERT_TRUE(writeFile(pack(QStringLiteral("outside.qml"))));
        ASSERT_TRUE(QDir().mkpath(pack(QStringLiteral("qml/Folder.qml"))));
        ASSERT_TRUE(QFile::link(QStringLiteral("../outside.qml"), pack(QStringLiteral("qml/Linked.qml"))));
        ASSERT_TRUE(QFile::link(QStringLiteral("PackTool.qml"), pack(QStringLiteral("qml/Alias.qml"))));
        ASSERT_TRUE(QFile::link(m_root.filePath(QStringLiteral("pack")), m_root.filePath(QStringLiteral("linked"))));
    }

    QString pack(const QString& relative = QString()) const
    {
        return m_root.filePath(QStringLiteral("pack")) + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }
    QString canonical(const QString& relative) const { return QFileInfo(pack(relative)).canonicalFilePath(); }

    QTemporaryDir m_root;
};

TEST(PackToolPages, OnlyDotSlashAndDotBackslashNameAPackPage)
{
    const struct {
        const char* file;
        bool packPage;
    } cases[] = {
        {"./X.qml", true},      {".\\X.qml", true}, {"X.qml", false}, {"/X.qml", false}, {"../X.qml", false},
        {"qml/./X.qml", false}, {".X.qml", false},  {"", false},      {".", false},      {"./", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPackToolPage(QString::fromLatin1(c.file)), c.packPage) << c.file;
}

TEST_F(PackToolPageTest, APageInsideTheQmlFolderLoadsByItsCanonicalFileUrl)
{
    const struct {
        const char* file;
        const char* loads; // below the pack folder
    } cases[] = {
        {"./PackTool.qml", "qml/PackTool.qml"},
        {".\\PackTool.qml", "qml/PackTool.qml"},
        {"./sub/Deep.qml", "qml/sub/Deep.qml"},
        {".\\sub\\Deep.qml", "qml/sub/Deep.qml"},
        {"./sub/../PackTool.qml", "qml/PackTool.qml"},
        {"./sub//Deep.qml", "qml/sub/Deep.qml"},
        // A link that stays inside loads the file it points to.
        {"./Alias.qml", "qml/PackTool.qml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PackToolPage page = resolvePackToolPage(pack(), QString::fromLatin1(c.file));
        EXPECT_EQ(page.error, QString());
        const QString expected = canonical(QString::fromLatin1(c.loads));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(page.url, QUrl::fromLocalFile(expected));
        // A local path of the form "/..." makes "file:///...", never four slashes.
        EXPECT_TRUE(page.url.toString().startsWith(QStringLiteral("file:///"))) << page.url.toString().toStdString();
        EXPECT_FALSE(page.url.toString().startsWith(QStringLiteral("file:////")));
        EXPECT_EQ(page.url.toLocalFile(), expected);
    }
}

TEST_F(PackToolPageTest, AWayOutOfTheQmlFolderIsRefused)
{
    const struct {
        const char* file;
        const QString& error;
    } cases[] = {
        {"./../outside.qml", kOutside},
        {".\\..\\outside.qml", kOutside},
        {"./sub/../../outside.qml", kOutside},
        {"./../../../../../../../../etc/passwd", kOutside},
        {"./..", kOutside},
        {"./", kOutside},
        // The link lies inside, the file it points to does not.
        {"./Linked.qml", kOutside},
        {"./Missing.qml", kMissing},
        // Outside and missing: outside is what it is refused for.
        {"./../Missing.qml", kOutside},
        {"./Folder.qml", kMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PackToolPage page = resolvePackToolPage(pack(), QString::fromLatin1(c.file));
        EXPECT_TRUE(page.url.isEmpty()) << page.url.toString().toStdString();
        EXPECT_EQ(page.error, c.error);
    }
}

TEST_F(PackToolPageTest, WithoutAPackNothingLoads)
{
    const PackToolPage page = resolvePackToolPage(QString(), QStringLiteral("./PackTool.qml"));
    EXPECT_TRUE(page.url.isEmpty());
    EXPECT_EQ(page.error, QStringLiteral("no device-support pack serves the device"));
    // Nor from the working folder, which an empty path might be taken for.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(pack()));
    const PackToolPage fromHere = resolvePackToolPage(QString(), QStringLiteral("./qml/PackTool.qml"));
    QDir::setCurrent(working);
    EXPECT_TRUE(fromHere.url.isEmpty());
}

TEST_F(PackToolPageTest, APackReachedThroughALinkLoadsItsOwnPages)
{
    const QString linked = m_root.filePath(QStringLiteral("linked"));
    const PackToolPage page = resolvePackToolPage(linked, QStringLiteral("./PackTool.qml"));
    EXPECT_EQ(page.error, QString());
    EXPECT_EQ(page.url, QUrl::fromLocalFile(canonical(QStringLiteral("qml/PackTool.qml"))));
    // The link to the outside stays refused from there too.
    EXPECT_EQ(resolvePackToolPage(linked, QStringLiteral("./Linked.qml")).error, kOutside);
    // A pack path written with a trailing separator.
    EXPECT_EQ(resolvePackToolPage(pack() + QLatin1Char('/'), QStringLiteral("./PackTool.qml")).url, page.url);
}

} // namespace
