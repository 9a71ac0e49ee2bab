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
void readMarkdown(QTextDocument& document, QTextCursor& cursor, const QString& markdown)
{
    document.setUndoRedoEnabled(false);
    cursor.beginEditBlock();
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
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
    readMarkdown(document, cursor, withoutImages(markdown));
    // What remains is an image the notes name in HTML of their own.
    std::vector<int> images = imagePositions(document);
    std::sort(images.rbegin(), images.rend());
    for (const int position : images) {
        cursor.setPosition(position);
        cursor.deleteChar();
    }
    cursor.endEditBlock();
    // Without the document's default font: the viewer's own applies.
    return QTextDocumentFragment(&document).toHtml();
}
