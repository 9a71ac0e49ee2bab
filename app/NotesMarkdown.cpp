#include "NotesMarkdown.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <vector>

namespace {

// Read in one edit block into a document that has no layout yet: a document
// that is laid out while it is filled lays the growing text out again after
// every insertion, which takes minutes for a long paragraph, list or table.
// Parsing lays nothing out, so no image is loaded here either.
void readMarkdown(QTextDocument& document, QTextCursor& cursor, const QString& markdown,
                  QTextDocument::MarkdownFeatures features = QTextDocument::MarkdownDialectGitHub)
{
    document.setUndoRedoEnabled(false);
    cursor.beginEditBlock();
    document.setMarkdown(markdown, features);
}

// Appended to the notes to learn whether the reading got to their end: a
// text that Markdown leaves as it is and no one types.
const QString kEndMark = QStringLiteral("\uE000\uE001\uE002");

// Reads the notes, HTML of their own included, as the text areas read
// Markdown. Qt's reader holds back the text after an HTML tag until as many
// tags have closed as opened, counting "<img ...>", "<br>" or a lone "</b>"
// as open for good: whatever follows one would never show. So the end mark
// goes after the notes; when it arrives, the notes read whole and it is
// taken out again, else they are read with their HTML as text, as typed.
void readWhole(QTextDocument& document, QTextCursor& cursor, const QString& markdown)
{
    if (!markdown.contains(QLatin1Char('<'))) {
        readMarkdown(document, cursor, markdown);
        return;
    }
    readMarkdown(document, cursor, markdown + QStringLiteral("\n\n") + kEndMark);
    const QTextCursor mark = document.find(kEndMark, document.characterCount() - 1, QTextDocument::FindBackward);
    if (mark.isNull()) {
        cursor.endEditBlock();
        document.clear();
        readMarkdown(
            document, cursor, markdown,
            QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
        return;
    }
    QTextCursor end(mark);
    end.removeSelectedText();
    // The mark's own paragraph goes with it, unless a table ends before it:
    // a document's last block always lies after its last table.
    const QTextBlock last = end.block();
    if (last.length() == 1 && last.previous().isValid() &&
        document.frameAt(last.previous().position()) == document.rootFrame())
        end.deletePreviousChar();
}

// The positions of the image characters in the document.
std::vector<int> imagePositions(const QTextDocument& document)
{
    std::vector<int> positions;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                for (int i = 0; i < fragment.length(); ++i)
                    positions.push_back(fragment.position() + i);
            }
        }
    }
    return positions;
}

// Where a paragraph longer than the longest one goes on in a paragraph of
// its own: after the last blank or line break that leaves at most that many
// characters before it, else at the limit (never inside a surrogate pair).
// The offsets in the text of the block, the first one first.
std::vector<int> pieceEnds(const QString& text)
{
    std::vector<int> ends;
    int from = 0;
    while (text.size() - from > NotesMarkdown::kLongestParagraph) {
        int end = from + NotesMarkdown::kLongestParagraph;
        int at = end;
        while (at > from + NotesMarkdown::kLongestParagraph / 2 && !text[at].isSpace())
            --at;
        if (text[at].isSpace())
            end = at;
        else if (text[end].isLowSurrogate())
            --end;
        ends.push_back(end);
        from = end + (text[end].isSpace() ? 1 : 0);
    }
    return ends;
}

// Qt Quick draws the glyphs of one paragraph as one run, and a run of more
// than 16,384 glyphs takes memory that grows with its square: about 2 GB
// for the one paragraph of a pasted megabyte of log lines. A paragraph
// longer than kLongestParagraph goes on in paragraphs of its own, with no
// space between them: the blank where one ends gives way to a line break.
// (In a list each piece is an item: the rich text has no other way to go on
// in an item, and Qt reads a paragraph between items as the list's end.)
void splitLongParagraphs(QTextDocument& document, QTextCursor& cursor)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.length() - 1 <= NotesMarkdown::kLongestParagraph)
            continue;
        const QString text = block.text();
        const std::vector<int> ends = pieceEnds(text);
        QTextBlockFormat first = block.blockFormat();
        QTextBlockFormat rest = first;
        first.setBottomMargin(0);
        rest.setTopMargin(0);
        rest.setTextIndent(0);
        // From the last piece back, so that the earlier offsets still hold.
        for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
            cursor.setPosition(block.position() + *end);
            if (text[*end].isSpace())
                cursor.deleteChar();
            cursor.insertBlock(rest, cursor.charFormat());
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(first);
        // The loop goes on after the last piece.
        block = cursor.block();
        for (size_t i = 0; i < ends.size(); ++i)
            block = block.next();
    }
}

} // namespace

int NotesMarkdown::imageCount(const QString& markdown)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    readMarkdown(document, cursor, markdown);
    cursor.endEditBlock();
    return int(imagePositions(document).size());
}

QString NotesMarkdown::withoutImages(const QString& markdown)
{
    if (!markdown.contains(QLatin1String("![")) || imageCount(markdown) == 0)
        return markdown;
    QString escaped = markdown;
    escaped.replace(QLatin1String("!["), QLatin1String("!\\["));
    return escaped;
}

QString NotesMarkdown::viewerHtml(const QString& markdown)
{
    if (markdown.isEmpty())
        return QString();
    QTextDocument document;
    QTextCursor cursor(&document);
    readWhole(document, cursor, withoutImages(markdown));
    // What remains is an image the notes name in HTML of their own.
    std::vector<int> images = imagePositions(document);
    std::sort(images.rbegin(), images.rend());
    for (const int position : images) {
        cursor.setPosition(position);
        cursor.deleteChar();
    }
    splitLongParagraphs(document, cursor);
    cursor.endEditBlock();
    // Without the document's default font: the viewer's own applies. And
    // without the marks of where the fragment starts and ends: a reader
    // takes only what lies between them, and a list that opens the notes
    // opens before the first mark.
    QString html = QTextDocumentFragment(&document).toHtml();
    html.remove(QLatin1String("<!--StartFragment-->"));
    html.remove(QLatin1String("<!--EndFragment-->"));
    return html;
}
