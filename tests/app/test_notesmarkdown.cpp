// The notes viewer's text: Markdown without images, the rest as written.

#include "app/NotesMarkdown.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

TEST(NotesMarkdown, ImagesAreShownAsTheirText)
{
    const struct {
        const char* markdown;
        const char* shown;
    } cases[] = {
        {"# Heading\n\n| a | b |\n|---|---|\n| 1 | 2 |\n", "# Heading\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"},
        {"See ![plot](http://127.0.0.1:8/p.png) here", "See !\\[plot](http://127.0.0.1:8/p.png) here"},
        {"![local](file:///etc/passwd)", "!\\[local](file:///etc/passwd)"},
        {"![ref][r]\n\n[r]: http://example.com/r.png\n", "!\\[ref][r]\n\n[r]: http://example.com/r.png\n"},
        {"[![badge](http://e.com/b.png)](http://e.com)", "[!\\[badge](http://e.com/b.png)](http://e.com)"},
        // No image read: the text stays, code spans and all.
        {"Code: `![x](u)` and a [link](http://e.com)", "Code: `![x](u)` and a [link](http://e.com)"},
        {"Wow![not an image", "Wow![not an image"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString shown = NotesMarkdown::withoutImages(QString::fromUtf8(c.markdown));
        EXPECT_EQ(shown.toStdString(), c.shown) << c.markdown;
        EXPECT_EQ(NotesMarkdown::imageCount(shown), 0) << c.markdown;
    }
    EXPECT_EQ(NotesMarkdown::imageCount(QStringLiteral("![a](x.png) ![b](y.png)")), 2);
}

// The viewer's rich text: what the Markdown says, read back as a text area
// reads it, without any image, whether Markdown or HTML of the notes names
// it, and with all the notes' text.
TEST(NotesMarkdown, TheViewerGetsTheNotesAsRichTextWithoutImages)
{
    const struct {
        const char* markdown;
        const char* plain; // the text the viewer shows
        const char* html;  // must be in the rich text
    } cases[] = {
        {"# Heading\n\n| a | b |\n|---|---|\n| 1 | 2 |\n", "Heading\na\nb\n1\n2", "<table"},
        {"Some **bold** and a [link](http://e.com)", "Some bold and a link", "href=\"http://e.com\""},
        {"- one\n- two\n", "one\ntwo", "<li"},
        {"See ![plot](http://127.0.0.1:8/p.png) here", "See ![plot](http://127.0.0.1:8/p.png) here", "See"},
        // HTML that closes what it opens renders; an image in it is left out.
        {"<img src=\"file:///etc/hostname\"/>", "", ""},
        {"Some <b>bold</b> HTML", "Some bold HTML", "font-weight"},
        {"A <img src=\"http://127.0.0.1:8/p.png\"/> B\n\n| a |\n|---|\n| 1 |\n", "A  B\na\n1", "<table"},
        // HTML that leaves a tag open (as Qt's reader counts them) would hide
        // all that follows: such notes show their HTML as typed.
        {"A <img src=\"http://127.0.0.1:8/p.png\"> B", "A <img src=\"http://127.0.0.1:8/p.png\"> B", "A"},
        {"before\n\n<img src=\"http://127.0.0.1:8/a.png\">\nhello after\n\nlast line",
         "before\n<img src=\"http://127.0.0.1:8/a.png\"> hello after\nlast line", "last line"},
        {"one<br>two\n\n- three", "one<br>two\nthree", "<li"},
        {"<!-- a comment -->\n\nafter", "after", "after"},
        {"a </b> b\n\nc", "a </b> b\nc", "c"},
        {"# Title\n\n<div>\n\nopen", "Title\n<div>\nopen", "open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        const QString html = NotesMarkdown::viewerHtml(QString::fromUtf8(c.markdown));
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.html))) << html.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<img"), Qt::CaseInsensitive)) << html.toStdString();
        EXPECT_FALSE(html.contains(QChar(0xE000))) << html.toStdString();
        QTextDocument shown;
        shown.setHtml(html);
        EXPECT_EQ(shown.toPlainText().trimmed().toStdString(), c.plain);
    }
    EXPECT_EQ(NotesMarkdown::viewerHtml(QString()), QString());
}

// What opens the notes keeps its kind in the viewer: a list its items, a
// table its cells.
TEST(NotesMarkdown, ListsAndTablesThatOpenTheNotesStayListsAndTables)
{
    QTextDocument list;
    list.setHtml(NotesMarkdown::viewerHtml(QStringLiteral("- one\n- two\n\nafter\n")));
    ASSERT_NE(list.begin().textList(), nullptr);
    EXPECT_EQ(list.begin().textList()->count(), 2);
    EXPECT_EQ(list.lastBlock().textList(), nullptr);
    EXPECT_EQ(list.toPlainText().trimmed(), QStringLiteral("one\ntwo\nafter"));
    QTextDocument table;
    table.setHtml(NotesMarkdown::viewerHtml(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n")));
    ASSERT_EQ(table.rootFrame()->childFrames().size(), 1);
    auto* cells = qobject_cast<QTextTable*>(table.rootFrame()->childFrames().first());
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rows(), 2);
    EXPECT_EQ(cells->columns(), 2);
}

// The viewer's paragraphs are at most kLongestParagraph characters long: a
// longer one goes on in paragraphs of its own, after a blank or line break
// where there is one near the limit, and loses no character but that blank.
TEST(NotesMarkdown, LongParagraphsGoOnInParagraphsOfTheirOwn)
{
    QString log;
    for (int line = 0; log.size() < 100000; ++line)
        log += QStringLiteral("10:%1 offset %2 ns, lock ok\n").arg(line % 60).arg(line);
    const QString word = QString(20000, QLatin1Char('x'));
    QString smiles;
    for (int i = 0; i < 9000; ++i)
        smiles += QStringLiteral("\U0001F600");
    const struct {
        const char* what;
        QString markdown;
        QString text; // the notes' text as shown, with any white space as one blank
        int blocks;   // at least this many paragraphs
        int items;    // list items
    } cases[] = {
        {"a pasted log", log, log.simplified(), 100000 / NotesMarkdown::kLongestParagraph + 1, 0},
        {"one long word", word, word, 3, 0},
        {"surrogate pairs", smiles, smiles, 3, 0},
        // Each piece of an item is an item.
        {"a long list item", QStringLiteral("- ") + log + QStringLiteral("\n- two\n"),
         log.simplified() + QStringLiteral(" two"), 14, -1},
        {"short paragraphs stay", QStringLiteral("one\ntwo\n\nthree"), QStringLiteral("one two three"), 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument shown;
        shown.setHtml(NotesMarkdown::viewerHtml(c.markdown));
        int blocks = 0;
        int items = 0;
        QString text;
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
            EXPECT_LE(block.length() - 1, NotesMarkdown::kLongestParagraph);
            if (block.text().isEmpty())
                continue;
            ++blocks;
            if (block.textList())
                ++items;
            const bool joined = c.markdown == word || c.markdown == smiles; // split inside a word
            text += (text.isEmpty() || joined ? QString() : QStringLiteral(" ")) + block.text();
        }
        EXPECT_EQ(text.simplified().size(), c.text.size());
        EXPECT_TRUE(text.simplified() == c.text);
        EXPECT_GE(blocks, c.blocks);
        EXPECT_EQ(items, c.items < 0 ? blocks : c.items);
    }
}

} // namespace
