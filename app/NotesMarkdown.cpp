#include "NotesMarkdown.h"

#include <QTextBlock>
#include <QTextDocument>

int NotesMarkdown::imageCount(const QString& markdown)
{
    // Parsing lays nothing out, so no image is loaded here.
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                ++count;
        }
    }
    return count;
}

QString NotesMarkdown::withoutImages(const QString& markdown)
{
    if (!markdown.contains(QLatin1String("![")) || imageCount(markdown) == 0)
        return markdown;
    QString escaped = markdown;
    escaped.replace(QLatin1String("!["), QLatin1String("!\\["));
    return escaped;
}
