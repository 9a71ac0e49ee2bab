#include "GuidePdf.h"

#include "GuideDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>

#include <cmath>

namespace guidepdf {

namespace {

constexpr qreal kMarginMm = 20;
constexpr qreal kFooterMm = 10;
constexpr qreal kFooterPoints = 8;
constexpr qreal kMmPerInch = 25.4;
// A headline whose foot lies below this share of the page starts the next
// page instead, with the text it heads.
constexpr qreal kHeadlineLimit = 0.85;
constexpr int kMaxLayoutPasses = 10;
// Device pixels (1/1200 in) at the foot of a page that belong to the next.
constexpr qreal kEdge = 2;

struct Pages {
    QTextDocument& document;
    qreal height;

    // A block at the top of a page starts at that page's edge, give or take
    // the rounding of the layout's fixed-point positions.
    int pageOf(const QTextBlock& block) const
    {
        const QRectF rect = document.documentLayout()->blockBoundingRect(block);
        return int(std::floor((rect.top() + 1) / height));
    }
    // Moves headlines that stand at the foot of a page to the next one;
    // true when one moved (the layout changed).
    bool keepHeadlinesWithText() const
    {
        bool moved = false;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            if (format.headingLevel() == 0 || format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                continue;
            const QRectF rect = document.documentLayout()->blockBoundingRect(block);
            const qreal top = pageOf(block) * height;
            if (rect.bottom() - top > height * kHeadlineLimit) {
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                QTextCursor(block).setBlockFormat(format);
                moved = true;
            }
        }
        return moved;
    }
};

// Lays the whole document out again. A change of a block's format after
// the first layout is laid out lazily, in steps that wait for the event
// loop, and the blocks after it keep no lines until then: without this
// they would not be drawn.
void relayout(QTextDocument& document)
{
    document.markContentsDirty(0, document.characterCount());
    document.pageCount();
}

// The first block with text that has no line to draw; invalid when every
// block is laid out.
QTextBlock unplacedBlock(const QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.text().isEmpty() && block.layout()->lineCount() == 0)
            return block;
    }
    return QTextBlock();
}

QList<int> headingPages(const GuideDocument& guide, const Pages& pages)
{
    QList<int> numbers;
    for (const GuideDocument::Heading& heading : guide.headings())
        numbers.append(pages.pageOf(heading.block) + 1);
    return numbers;
}

} // namespace

qreal textWidth()
{
    const qreal pageMm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter).width();
    return (pageMm - 2 * kMarginMm) / kMmPerInch * 96;
}

bool write(GuideDocument& guide, const QString& path, const QString& title, QString* error)
{
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Oscillarium guide-pdf"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);

    QTextDocument& document = guide.document();
    document.documentLayout()->setPaintDevice(&writer);
    const qreal footer = writer.logicalDpiY() * kFooterMm / kMmPerInch;
    const QSizeF page(writer.width(), std::floor(writer.height() - footer));
    document.setPageSize(page);
    const Pages pages{document, page.height()};

    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        if (!pages.keepHeadlinesWithText())
            break;
        relayout(document);
    }
    // The contents' numbers are one line each: filling them in moves
    // nothing, but a second look costs little.
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        const QList<int> numbers = headingPages(guide, pages);
        guide.setContentsPages(numbers);
        relayout(document);
        if (headingPages(guide, pages) == numbers)
            break;
    }
    if (const QTextBlock lost = unplacedBlock(document); lost.isValid()) {
        *error = QStringLiteral("the layout left out the text \"%1\"").arg(lost.text().left(60));
        return false;
    }

    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    QFont footerFont = document.defaultFont();
    footerFont.setPointSizeF(kFooterPoints);
    const int count = document.pageCount();
    for (int index = 0; index < count; ++index) {
        if (index > 0)
            writer.newPage();
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), page));
        painter.translate(0, -index * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        // A block at the top of the next page starts a little above its
        // edge (fixed-point rounding): a clip that reaches the very edge
        // would draw it here too, hidden by the clip but in the text.
        context.clip = QRectF(0, index * page.height(), page.width(), page.height() - kEdge);
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        if (index == 0)
            continue;
        painter.setFont(footerFont);
        painter.setPen(Qt::darkGray);
        const QRectF foot(0, page.height(), page.width(), footer);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, title);
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, QString::number(index + 1));
    }
    if (!painter.end()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace guidepdf
