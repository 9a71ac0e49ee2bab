/*
 * Builds the user's guide as one QTextDocument from Markdown chapter files. load() reads each
 * chapter, substitutes defines and joins the chapters. It then parses the result as GitHub
 * Markdown, registers and sizes the images, and collects the chapter and section headings. After
 * that it styles the blocks, numbers the headings and inserts a contents table, in that order.
 * m_headings holds QTextBlock handles into m_document, and the contents rows follow that list
 * index by index. setContentsPages() later replaces each row's placeholder page number once a
 * layout knows the real pages, and each failure leaves its reason in m_error with a false return.
 */
#include "GuideDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>

namespace {

// Sizes in points, lengths in the document's pixels (1/96 in).
constexpr qreal kBodyPoints = 10;
constexpr qreal kCodePoints = 9;
constexpr qreal kTitlePoints = 26;
constexpr qreal kChapterPoints = 20;
constexpr qreal kSectionPoints = 14;
constexpr qreal kSubsectionPoints = 11.5;
const QColor kHeadingColour(0x1f, 0x4e, 0x79);
const QColor kCodeBackground(0xf0, 0xf0, 0xf0);
const QColor kRuleColour(0x99, 0x99, 0x99);
const QColor kHeaderBackground(0xe4, 0xec, 0xf4);

// Qt's shaping joins "fi" and "fl" into ligatures, which a PDF reader then
// finds and copies as the single characters U+FB01 and U+FB02: searching
// the guide for "files" would miss them. Qt 6.4 has no switch for font
// features, but it leaves ligatures out for text with letter spacing; a
// spacing too small to see does that.
constexpr qreal kNoLigatureSpacing = 0.05;

// The document's default font, carrying the tiny letter spacing that keeps ligatures out of the
// body text.
QFont bodyFont()
{
    QFont font(QString::fromLatin1(GuideDocument::kBodyFamily));
    font.setPointSizeF(kBodyPoints);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kNoLigatureSpacing);
    return font;
}

QString readChapter(const QString& path, const QMap<QString, QString>& defines, QString* error)
{
    // On failure this sets *error and returns an empty string; the caller tests the error, not the
    // text, since an empty chapter is valid.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return QString();
    }
    QString text = QString::fromUtf8(file.readAll());
    // Keys are replaced in QMap's sorted order, so a value can itself hold a later key: with
    // A="@B@" and B="x", "@A@" becomes "@B@" and then "x".
    for (auto it = defines.begin(); it != defines.end(); ++it)
        text.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    return text;
}

// Every block of the document, in order (table cells included).
QList<QTextBlock> allBlocks(const QTextDocument& document)
{
    // A snapshot, so callers can change block formats while walking the list instead of following
    // next() through a document they are editing.
    QList<QTextBlock> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.append(block);
    return blocks;
}

bool isCodeBlock(const QTextBlock& block)
{
    // An invalid block, such as previous() of the first block, has a default format with neither
    // property and so counts as not code.
    const QTextBlockFormat format = block.blockFormat();
    return format.nonBreakableLines() || format.hasProperty(QTextFormat::BlockCodeFence);
}

void setBlockText(QTextCursor cursor, const QString& text, Qt::Alignment alignment)
{
    // The cursor comes by value with its selection; insertText replaces the selected text, so an
    // old cell value is overwritten rather than appended to.
    QTextBlockFormat format = cursor.blockFormat();
    format.setAlignment(alignment);
    cursor.setBlockFormat(format);
    cursor.insertText(text);
}

} // namespace

// The many format edits made while building the guide need no undo history.
GuideDocument::GuideDocument() { m_document.setUndoRedoEnabled(false); }

bool GuideDocument::load(const QStringList& chapters, const QMap<QString, QString>& defines, qreal maxImageWidth)
{
    // Checked first because chapters.first() later gives the folder for the images.
    if (chapters.isEmpty()) {
        m_error = QStringLiteral("no chapter given");
        return false;
    }
    if (!checkFonts())
        return false;
    QStringList texts;
    for (const QString& chapter : chapters) {
        texts.append(readChapter(chapter, defines, &m_error));
        // readChapter leaves m_error untouched on success, so any text in it means this read
        // failed.
        if (!m_error.isEmpty())
            return false;
    }
    m_document.setDefaultFont(bodyFont());
    // The blank line between chapters keeps the last paragraph of one chapter and the first
    // heading of the next in separate blocks.
    m_document.setMarkdown(texts.join(QStringLiteral("\n\n")), QTextDocument::MarkdownDialectGitHub);
    if (!loadImages(QFileInfo(chapters.first()).absolutePath(), maxImageWidth))
        return false;

    // The first level-1 heading is the title. For example, with headings H1 Guide, H1 Intro, H2
    // Setup and H3 Details, m_headings gets Intro (1) and Setup (2); level 3 never enters it.
    bool title = true;
    for (const QTextBlock& block : allBlocks(m_document)) {
        const int level = block.blockFormat().headingLevel();
        if (level == 1 && title) {
            title = false; // the guide's title, not a chapter
            continue;
        }
        if (level == 1 || level == 2)
            m_headings.append({block, level});
    }
    // A section before any chapter would be numbered 0.1, and insertContents() needs the first
    // entry to be a chapter preceded by the title section.
    if (m_headings.isEmpty() || m_headings.first().level != 1) {
        m_error = QStringLiteral("the guide needs a title and at least one chapter (level-1 headings)");
        return false;
    }
    // Numbering follows styling so the inserted number takes the heading's character format, and
    // the contents come last so their entries copy the numbered heading text.
    applyStyles();
    numberHeadings();
    insertContents();
    return true;
}

bool GuideDocument::checkFonts()
{
    for (const char* family : {kBodyFamily, kCodeFamily}) {
        const QString name = QString::fromLatin1(family);
        // QFontInfo reports the family actually matched; a substitute font gives a different name.
        if (QFontInfo(QFont(name)).family() != name) {
            m_error = QStringLiteral("the font \"%1\" is not installed").arg(name);
            return false;
        }
    }
    return true;
}

bool GuideDocument::loadImages(const QString& folder, qreal maxImageWidth)
{
    // Positions are gathered before any change; setting a format over the same range keeps the
    // length, so later positions stay correct.
    struct Placed {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Placed> images;
    for (const QTextBlock& block : allBlocks(m_document)) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                images.append({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
        }
    }
    for (Placed& placed : images) {
        const QString name = placed.format.name();
        const QString path = QDir(folder).filePath(name);
        const QImage image(path);
        if (image.isNull()) {
            m_error = QStringLiteral("cannot read the image %1").arg(path);
            return false;
        }
        // Registered under the format's name, so the layout draws the image from the resource
        // instead of looking for a file.
        m_document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        // The width is capped and the height scaled to keep the proportion: a 1200×600 image with
        // a 640 limit is drawn at 640×320.
        const qreal width = qMin(qreal(image.width()), maxImageWidth);
        placed.format.setWidth(width);
        placed.format.setHeight(width * image.height() / image.width());
        QTextCursor cursor(&m_document);
        // The selection covers exactly the image's fragment.
        cursor.setPosition(placed.position);
        cursor.setPosition(placed.position + placed.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(placed.format);
        // A picture alone in its paragraph stands in the middle.
        if (cursor.block().length() == placed.length + 1) {
            QTextBlockFormat block = cursor.blockFormat();
            block.setAlignment(Qt::AlignHCenter);
            block.setTopMargin(6);
            block.setBottomMargin(10);
            cursor.setBlockFormat(block);
        }
    }
    return true;
}

void GuideDocument::applyStyles()
{
    // A zero root frame margin lets the text start at the document's own edges.
    QTextFrameFormat root = m_document.rootFrame()->frameFormat();
    root.setMargin(0);
    m_document.rootFrame()->setFrameFormat(root);

    bool title = true;
    for (const QTextBlock& block : allBlocks(m_document)) {
        QTextBlockFormat blockFormat = block.blockFormat();
        QTextCharFormat charFormat;
        // The spacing is merged into every fragment, not only the default font, so fragments with
        // their own font properties keep ligatures off too.
        charFormat.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        charFormat.setFontLetterSpacing(kNoLigatureSpacing);
        const int level = blockFormat.headingLevel();
        if (level > 0) {
            charFormat.setFontWeight(QFont::Bold);
            charFormat.setForeground(kHeadingColour);
            if (level == 1 && title) {
                title = false;
                charFormat.setFontPointSize(kTitlePoints);
                // The title sits far down its page, in document pixels.
                blockFormat.setTopMargin(160);
                blockFormat.setBottomMargin(24);
            } else if (level == 1) {
                charFormat.setFontPointSize(kChapterPoints);
                // Every chapter heading starts a new page; the contents heading does the same.
                blockFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                blockFormat.setTopMargin(0);
                blockFormat.setBottomMargin(16);
            } else if (level == 2) {
                charFormat.setFontPointSize(kSectionPoints);
                blockFormat.setTopMargin(18);
                blockFormat.setBottomMargin(6);
            } else {
                charFormat.setFontPointSize(kSubsectionPoints);
                blockFormat.setTopMargin(12);
                blockFormat.setBottomMargin(4);
            }
        } else if (isCodeBlock(block)) {
            charFormat.setFontFamilies({QString::fromLatin1(kCodeFamily)});
            charFormat.setFontPointSize(kCodePoints);
            // One band for the lines of one code block.
            blockFormat.setBackground(kCodeBackground);
            blockFormat.setLeftMargin(12);
            // Neighbouring code lines get zero margins between them, so a block's lines form one
            // unbroken band with 2 above the first and 8 below the last.
            blockFormat.setTopMargin(isCodeBlock(block.previous()) ? 0 : 2);
            blockFormat.setBottomMargin(isCodeBlock(block.next()) ? 0 : 8);
        } else if (!block.textList() && blockFormat.bottomMargin() < 6) {
            blockFormat.setBottomMargin(6);
        }
        QTextCursor(block).setBlockFormat(blockFormat);
        // Only the properties set here change; links, emphasis and code
        // spans keep theirs. A heading's relative size would win over the
        // size set here: it goes.
        QList<QPair<QTextCursor, QTextCharFormat>> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCursor cursor(&m_document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat format = fragment.charFormat();
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.merge(charFormat);
            fragments.append({cursor, format});
        }
        for (auto& [cursor, format] : fragments)
            cursor.setCharFormat(format);
    }

    // Code spans in running text: the code font at the running size.
    for (const QTextBlock& block : allBlocks(m_document)) {
        // Code blocks already have the code font and size from the pass above.
        if (isCodeBlock(block))
            continue;
        QList<QPair<int, int>> spans;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Code spans are recognised by their fixed-pitch flag; only the family is merged, so
            // their size stays the running size.
            if (fragment.charFormat().fontFixedPitch())
                spans.append({fragment.position(), fragment.length()});
        }
        for (const auto& [position, length] : spans) {
            QTextCursor cursor(&m_document);
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            QTextCharFormat code;
            code.setFontFamilies({QString::fromLatin1(kCodeFamily)});
            cursor.mergeCharFormat(code);
        }
    }

    // Tables: thin ruled cells across the text width, the header row
    // repeated on each page.
    for (QTextFrame* frame : m_document.rootFrame()->childFrames()) {
        // Only tables directly in the root frame are restyled.
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorder(0.5);
        format.setBorderBrush(kRuleColour);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(4);
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // The first row is the header row and repeats on each page a table spans.
        format.setHeaderRowCount(1);
        format.setTopMargin(4);
        format.setBottomMargin(10);
        table->setFormat(format);
        // Only the first row gets the header background.
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextTableCellFormat header = cell.format().toTableCellFormat();
            header.setBackground(kHeaderBackground);
            cell.setFormat(header);
        }
    }
}

void GuideDocument::numberHeadings()
{
    // The section count restarts with each chapter: headings H1, H2, H2, H1, H2 become 1, 1.1,
    // 1.2, 2, 2.1.
    int chapter = 0;
    int section = 0;
    for (const Heading& heading : m_headings) {
        QString number;
        if (heading.level == 1) {
            ++chapter;
            section = 0;
            number = QString::number(chapter);
        } else {
            ++section;
            number = QStringLiteral("%1.%2").arg(chapter).arg(section);
        }
        QTextCursor cursor(heading.block);
        // Inserted at the start of a non-empty block, the text takes the format of the heading's
        // first character.
        cursor.insertText(number + QStringLiteral("  "));
    }
}

void GuideDocument::insertContents()
{
    // At the end of the title section: the block before the first chapter.
    QTextCursor cursor(m_headings.first().block.previous());
    cursor.movePosition(QTextCursor::EndOfBlock);

    QTextBlockFormat headingBlock;
    headingBlock.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    headingBlock.setBottomMargin(16);
    QTextCharFormat headingChar;
    headingChar.setFont(bodyFont());
    headingChar.setFontPointSize(kChapterPoints);
    headingChar.setFontWeight(QFont::Bold);
    headingChar.setForeground(kHeadingColour);
    // Explicit formats keep the new heading from inheriting the formatting of the title section's
    // last block.
    cursor.insertBlock(headingBlock, headingChar);
    cursor.insertText(QStringLiteral("Contents"));

    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::PercentageLength, 90), QTextLength(QTextLength::PercentageLength, 10)});
    QTextCharFormat plain;
    plain.setFont(bodyFont());
    // Set before the table is inserted so the cells start from the plain body font.
    cursor.setCharFormat(plain);
    // One row per heading, in the same order as m_headings, which setContentsPages() relies on.
    m_contents = cursor.insertTable(int(m_headings.size()), 2, format);
    for (int row = 0; row < m_headings.size(); ++row) {
        const Heading& heading = m_headings.at(row);
        QTextCharFormat entry = plain;
        QTextBlockFormat entryBlock;
        if (heading.level == 1) {
            entry.setFontWeight(QFont::Bold);
            // Chapters after the first get space above them; sections are indented instead.
            entryBlock.setTopMargin(row == 0 ? 0 : 6);
        } else {
            entryBlock.setLeftMargin(18);
        }
        QTextCursor text = m_contents->cellAt(row, 0).firstCursorPosition();
        text.setBlockFormat(entryBlock);
        text.insertText(heading.block.text(), entry);
        QTextCursor page = m_contents->cellAt(row, 1).firstCursorPosition();
        // The same block format is reused for the page cell without the indent and right-aligned.
        entryBlock.setLeftMargin(0);
        entryBlock.setAlignment(Qt::AlignRight);
        page.setBlockFormat(entryBlock);
        // The placeholder gives each page cell a line of the right height before the real numbers
        // are known.
        page.insertText(QStringLiteral("0"), entry);
    }
}

void GuideDocument::setContentsPages(const QList<int>& pages)
{
    // m_contents stays null until load() has succeeded.
    if (!m_contents)
        return;
    // Page numbers beyond the heading count are ignored; rows without a number keep their previous
    // value.
    for (int row = 0; row < m_headings.size() && row < pages.size(); ++row) {
        const QTextTableCell cell = m_contents->cellAt(row, 1);
        QTextCursor cursor = cell.firstCursorPosition();
        // The selection spans the whole cell, so a second call replaces the number written by the
        // first.
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        setBlockText(cursor, QString::number(pages.at(row)), Qt::AlignRight);
    }
}
