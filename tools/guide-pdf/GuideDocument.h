#pragma once

// The user's guide as one rich-text document, ready to be laid out on
// pages: Markdown chapters read in order, in the guide's fonts, the
// chapters (level-1 headings after the title) and their sections (level 2)
// numbered, each chapter on a page of its own, and a table of contents
// after the title section whose page numbers are filled in once the pages
// are known.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

class GuideDocument
{
public:
    // The fonts the guide is set in; load() fails when the system lacks them.
    static constexpr char kBodyFamily[] = "DejaVu Sans";
    static constexpr char kCodeFamily[] = "DejaVu Sans Mono";

    struct Heading {
        QTextBlock block;
        int level = 0; // 1 chapter, 2 section
    };

    GuideDocument();

    // Reads the chapter files (UTF-8 Markdown; "@NAME@" replaced by the
    // value of NAME in `defines`), resolving images against the folder of
    // the first. maxImageWidth: the widest an image may be drawn, in the
    // document's pixels (1/96 in). False, with errorString(), when a file or
    // an image cannot be read, a font is missing or there is no chapter.
    bool load(const QStringList& chapters, const QMap<QString, QString>& defines, qreal maxImageWidth);
    QString errorString() const { return m_error; }

    QTextDocument& document() { return m_document; }
    const QList<Heading>& headings() const { return m_headings; }

    // Writes the page number of each heading into its row of the contents.
    void setContentsPages(const QList<int>& pages);

private:
    bool checkFonts();
    bool loadImages(const QString& folder, qreal maxImageWidth);
    void applyStyles();
    void numberHeadings();
    void insertContents();

    QTextDocument m_document;
    QList<Heading> m_headings;
    QTextTable* m_contents = nullptr;
    QString m_error;
};
