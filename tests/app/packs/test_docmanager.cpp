// The Lua documentation index page.

#include "app/packs/DocManager.h"

#include "tests/app/packs/PackTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace packtest;

namespace {

PackInfo pack(const QString& name, const QString& description, const QString& documentation)
{
    PackInfo info;
    info.name = name;
    info.version = 0x02270100u;
    info.path = QStringLiteral("/packs/") + name;
    info.description = description;
    info.documentation = documentation;
    return info;
}

const QString kHead = QStringLiteral(
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
    "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/><head>"
    "<title>Oscillarium Lua Reference</title>"
    "<link rel=\"stylesheet\" href=\"file:///opt/osc/docs/lua/ldoc_list.css\" type=\"text/css\" />"
    "</head><body><div id=\"container\"><h1>Oscillarium&#8482; Software</h1><h2>Lua API Reference</h2>"
    "<table class=\"module_list\"><tr>"
    "<td class=\"name\"  nowrap=\"nowrap\"><a href=\"file:///opt/osc/docs/api/index.html\">Lua Environment</a></td>"
    "<td class=\"summary\">Built-in libraries, types, and globals.</td></tr><tr>"
    "<td class=\"name\"  nowrap=\"nowrap\"><a href=\"file:///opt/osc/docs/lua/index.html\">Standard Lua "
    "Modules</a></td>"
    "<td class=\"summary\">Standard lua modules available with <code>require('modname')</code></td></tr></table>"
    "<h2>Device Support Packs</h2><table class=\"module_list\">");
const QString kTail = QStringLiteral("</table></div> <!-- id=\"container\" --></body></html>");

TEST(LuaDocIndex, PageListsThePacksWithDocumentationInListOrder)
{
    const QList<PackInfo> packs = {
        pack(QStringLiteral("xyz"), QStringLiteral("XYZ & friends <beta>"),
             QStringLiteral("/packs/xyz/docs/lua/index.html")),
        pack(QStringLiteral("nodoc"), QStringLiteral("no documentation"), QString()),
        pack(QStringLiteral("abc"), QStringLiteral("ABC \"quoted\""), QStringLiteral("/packs/abc/docs/lua/index.html")),
    };
    const QString expected =
        kHead +
        QStringLiteral(
            "<tr><td class=\"name\" nowrap=\"nowrap\"><a href=\"file:///packs/xyz/docs/lua/index.html\">xyz</a></td>"
            "<td class=\"summary\">XYZ &amp; friends &lt;beta&gt;</td></tr>"
            "<tr><td class=\"name\" nowrap=\"nowrap\"><a href=\"file:///packs/abc/docs/lua/index.html\">abc</a></td>"
            "<td class=\"summary\">ABC &quot;quoted&quot;</td></tr>") +
        kTail;
    EXPECT_EQ(DocManager::indexPage(QStringLiteral("/opt/osc"), packs), expected);
}

TEST(LuaDocIndex, WithoutDocumentedPacksThePacksTableIsEmpty)
{
    EXPECT_EQ(DocManager::indexPage(QStringLiteral("/opt/osc"), {}), kHead + kTail);
    EXPECT_EQ(
        DocManager::indexPage(QStringLiteral("/opt/osc"), {pack(QStringLiteral("a"), QStringLiteral("b"), QString())}),
        kHead + kTail);
}

TEST(LuaDocIndex, WrittenPageIsWellFormedWithEncodedLinksAndEscapedText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A program folder with blanks, non-ASCII letters and characters that
    // mean something in markup.
    const QString program = dir.filePath(QStringLiteral(u"Program Files/Gr\u00fc\u00dfe & <Co>"));
    const QString docs = dir.filePath(QStringLiteral(u"packs/\u00e9t\u00e9 pack/docs/lua/index.html"));
    const QList<PackInfo> packs = {
        pack(QStringLiteral("a&b"), QStringLiteral("<script>alert('x')</script> & more"), docs),
    };
    const QString path = dir.filePath(QStringLiteral("index.html"));
    ASSERT_TRUE(DocManager::writeIndex(path, program, packs));

    const ToolResult lint = runTool(xmllintTool(), {QStringLiteral("--noout"), QStringLiteral("--nonet"), path});
    EXPECT_EQ(lint.exitCode, 0) << lint.output.constData();
    EXPECT_TRUE(lint.output.isEmpty()) << lint.output.constData();

    const QByteArray page = readFile(path);
    EXPECT_FALSE(page.contains('\n'));
    const QByteArray encodedProgram = QUrl::fromLocalFile(program)
                                          .toString(QUrl::FullyEncoded)
                                          .replace(QLatin1Char('&'), QStringLiteral("&amp;"))
                                          .toUtf8();
    EXPECT_TRUE(encodedProgram.contains("Program%20Files/Gr%C3%BC%C3%9Fe%20&amp;%20%3CCo%3E"))
        << encodedProgram.constData();
    EXPECT_TRUE(page.contains("href=\"" + encodedProgram + "/docs/api/index.html\""));
    EXPECT_TRUE(page.contains("href=\"" + encodedProgram + "/docs/lua/index.html\""));
    EXPECT_TRUE(page.contains("href=\"" + encodedProgram + "/docs/lua/ldoc_list.css\""));
    EXPECT_TRUE(page.contains("packs/%C3%A9t%C3%A9%20pack/docs/lua/index.html\">a&amp;b</a>"));
    EXPECT_TRUE(page.contains("<td class=\"summary\">&lt;script&gt;alert('x')&lt;/script&gt; &amp; more</td>"));
    // Nothing but ASCII: every other character is encoded or a reference.
    for (char c : page)
        ASSERT_TRUE(uchar(c) < 0x80) << "byte " << int(uchar(c));

    // A second call writes the same page again.
    ASSERT_TRUE(DocManager::writeIndex(path, program, packs));
    EXPECT_EQ(readFile(path), page);
}

TEST(LuaDocIndex, UnwritablePathWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(
        DocManager::writeIndex(dir.filePath(QStringLiteral("missing/index.html")), QStringLiteral("/opt"), {}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

} // namespace
