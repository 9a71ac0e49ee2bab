// The notes viewer's text: Markdown without images, the rest as written.

#include "app/NotesMarkdown.h"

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

} // namespace
