// The terminal history's rows as one item draws them: what each row shows,
// and where and how the rows in view are painted.

#include "app/terminal/TerminalHistoryRows.h"
#include "session/TerminalLogModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Each of the three colours differs from the others, so one pixel shows what was painted there;
// inked() treats anything other than kFill as ink.
const QColor kFill(0x20, 0x20, 0x20);
const QColor kText(0xF0, 0xF0, 0xF0);
const QColor kSelection(0x00, 0x78, 0xD7);
// Rows sit at a pitch of 20 pixels: row n spans y from 20n to 20n + 20, so row 2 starts at 40, and
// the Rig's default height of five rows gives a 100-pixel picture.
constexpr qreal kRowHeight = 20;

// Both the item and the reference painter in ARowIsDrawnAsPlainTextWouldBe use this font, so any
// difference between them shows as unequal pixels.
QFont monoFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    return font;
}

struct Rig {
    // The default size is 400 by 100 pixels, five rows in view; the line width is set before the
    // bytes go in.
    explicit Rig(const QByteArray& bytes, qreal width = 400, qreal height = 5 * kRowHeight)
    {
        history.setLineWidth(200);
        history.appendBytes(bytes);
        rows.setModel(&history);
        rows.setSize(QSizeF(width, height));
        rows.setRowHeight(kRowHeight);
        rows.setFont(monoFont());
        rows.setFillColor(kFill);
        rows.setTextColor(kText);
        rows.setSelectionColor(kSelection);
    }

    // The item's picture, painted on its fill colour as the scene does.
    QImage picture()
    {
        // RGB32 has no alpha, matching the grab that TheWindowShowsThePictureInPlace converts to
        // RGB32, so the two compare pixel by pixel.
        QImage image(rows.size().toSize(), QImage::Format_RGB32);
        image.fill(rows.fillColor());
        QPainter painter(&image);
        rows.paint(&painter);
        return image;
    }

    TerminalLogModel history;
    TerminalHistoryRows rows;
};

// Whether any pixel of the band from y to y + height differs from colour.
bool inked(const QImage& image, int y, int height, const QColor& colour)
{
    // The band is clamped to the image, so a negative y or a band running past the bottom only
    // checks the rows that exist; y = -10 with height 20 checks rows 0 to 9.
    for (int row = std::max(0, y); row < std::min(image.height(), y + height); ++row) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, row) != colour)
                return true;
        }
    }
    return false;
}

// The name becomes the gtest parameter name, so it must be a valid identifier.
struct ShownCase {
    const char* name;
    QByteArray bytes;
    int row;
    QString shown;
};

class ShownText : public ::testing::TestWithParam<ShownCase>
{};

TEST_P(ShownText, IsTheRowsLineAsTheHistoryCountsItsColumns)
{
    const ShownCase& c = GetParam();
    Rig rig(c.bytes);
    EXPECT_EQ(rig.rows.shownText(c.row), c.shown);
}

// Tab stops fall every 8 columns: in "a\tb\tc" the tab after a at column 0 pads to 8 and the one
// after b pads to 16, and in "abcdefgh\tz" the tab already on column 8 still advances a full stop
// to 16; a CR inside a line takes no column, so "12\r34" shows "1234".
INSTANTIATE_TEST_SUITE_P(
    Rows, ShownText,
    ::testing::Values(ShownCase{"LineFeedCut", "first\nsecond\n", 0, QStringLiteral("first")},
                      ShownCase{"CrLfCut", "first\r\nsecond", 0, QStringLiteral("first")},
                      ShownCase{"UnfinishedLineWhole", "first\r\nsecond", 1, QStringLiteral("second")},
                      ShownCase{"CrInsideTakesNoRoom", "12\r34\n", 0, QStringLiteral("1234")},
                      ShownCase{"TabToTheNextStop", "a\tb\tc\n", 0, QStringLiteral("a       b       c")},
                      ShownCase{"TabOnAStopIsAWholeStop", "abcdefgh\tz\n", 0, QStringLiteral("abcdefgh        z")},
                      ShownCase{"BracedBytesAsTheyAre", "\x01{x}\n", 0, QStringLiteral("{01}{x}")},
                      ShownCase{"RowPastTheEnd", "only\n", 1, QString()},
                      ShownCase{"NegativeRow", "only\n", -1, QString()}),
    [](const ::testing::TestParamInfo<ShownCase>& param) { return std::string(param.param.name); });

TEST(TerminalHistoryRows, TimestampsComeBeforeTheLine)
{
    Rig rig("reading\r\n");
    rig.rows.setShowTimestamps(true);
    // The expectation takes the history's own time text for row 0, so it holds whatever the clock
    // read.
    EXPECT_EQ(rig.rows.shownText(0), rig.history.timeTextAt(0) + QStringLiteral(" | reading"));
}

TEST(TerminalHistoryRows, ARowWiderThanTheItemEndsInAnEllipsisThatFits)
{
    const QByteArray line(120, 'x');
    Rig rig(line + "\n", 200);
    const QString shown = rig.rows.shownText(0);
    // The ellipsis must be the last character, and the whole shown text, ellipsis included, must
    // measure at most the item's 200 pixels in the same font.
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetricsF(monoFont()).horizontalAdvance(shown), 200.0);
    // A row that fits shows whole.
    Rig narrow("short\n", 200);
    EXPECT_EQ(narrow.rows.shownText(0), QStringLiteral("short"));
}

TEST(TerminalHistoryRows, RowsArePaintedWhereTheScrollPutsThem)
{
    ASSERT_TRUE(QFontInfo(monoFont()).fixedPitch()) << "the test needs a fixed-pitch font";
    // The bytes make row 0 "zero", row 2 "one" and row 5 "three"; with five rows in view, row 5 is
    // not yet visible.
    Rig rig("zero\n\none\n\n\nthree\n");
    // Rows 0, 2 and 5 hold text; rows 1, 3 and 4 are empty.
    QImage image = rig.picture();
    EXPECT_TRUE(inked(image, 0, int(kRowHeight), kFill));
    EXPECT_FALSE(inked(image, int(kRowHeight), int(kRowHeight), kFill));
    EXPECT_TRUE(inked(image, 2 * int(kRowHeight), int(kRowHeight), kFill));
    EXPECT_FALSE(inked(image, 3 * int(kRowHeight), 2 * int(kRowHeight), kFill));

    // Scrolled by two rows and a half: row 2 starts half a row above the top.
    rig.rows.setScrollY(2.5 * kRowHeight);
    image = rig.picture();
    EXPECT_FALSE(inked(image, int(kRowHeight / 2), 2 * int(kRowHeight), kFill));
    EXPECT_TRUE(inked(image, int(2.5 * kRowHeight), int(kRowHeight), kFill));
}

TEST(TerminalHistoryRows, ARowIsDrawnAsPlainTextWouldBe)
{
    ASSERT_TRUE(QFontInfo(monoFont()).fixedPitch()) << "the test needs a fixed-pitch font";
    // The braces are typed characters, shown as they are, so the reference draws the same string;
    // exact equality means the item draws row 0 at x 0 with its baseline at the font's ascent and
    // adds no padding.
    Rig rig("Temp 21.5 C ok {0D}{0A}\n");
    const QImage image = rig.picture();
    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(kFill);
    {
        QPainter painter(&expected);
        painter.setFont(monoFont());
        painter.setPen(kText);
        painter.drawText(QPointF(0, QFontMetricsF(monoFont()).ascent()), QStringLiteral("Temp 21.5 C ok {0D}{0A}"));
    }
    EXPECT_EQ(image, expected);
}

TEST(TerminalHistoryRows, ASelectedRowIsPaintedOnTheSelectionColour)
{
    Rig rig("a\nb\nc\n");
    rig.history.select(1);
    const QImage image = rig.picture();
    // Row 1 spans y 20 to 40, so y 30 is its middle; x = width − 2 = 398 lies well right of the
    // one-letter text, so only the selection fill can be there, and the middles of rows 0 and 2
    // (10 and 50) stay the fill colour.
    const int middle = int(1.5 * kRowHeight);
    EXPECT_EQ(image.pixelColor(image.width() - 2, middle), kSelection);
    EXPECT_EQ(image.pixelColor(image.width() - 2, int(0.5 * kRowHeight)), kFill);
    EXPECT_EQ(image.pixelColor(image.width() - 2, int(2.5 * kRowHeight)), kFill);
    // Its text is drawn, in its own colour.
    bool selectedInk = false;
    // Any pixel in the first 20 columns of row 1 that is not the selection colour can only be the
    // text "b" drawn over it.
    for (int x = 0; x < 20 && !selectedInk; ++x) {
        for (int y = int(kRowHeight); y < 2 * int(kRowHeight); ++y)
            selectedInk = selectedInk || image.pixelColor(x, y) != kSelection;
    }
    EXPECT_TRUE(selectedInk);
}

// The software renderer draws the rows straight into the window: what it
// shows is the item's picture, in place, whatever lay beneath.
TEST(TerminalHistoryRows, TheWindowShowsThePictureInPlace)
{
    ASSERT_TRUE(QFontInfo(monoFont()).fixedPitch()) << "the test needs a fixed-pitch font";
    // The rows cover a tab, a line too wide to fit, a selected row and UTF-8 "été", and the item
    // is scrolled by 3 pixels across and half a row down.
    Rig rig("Temp 21.5 C ok\n\tlock=1\nselected row\n" + QByteArray(120, 'w') + "\n\xc3\xa9t\xc3\xa9\n");
    rig.history.select(2);
    rig.rows.setScrollX(3);
    rig.rows.setScrollY(0.5 * kRowHeight);
    const QPoint at(30, 40);
    auto window = std::make_unique<QQuickWindow>();
    // A red window makes any pixel the item left unpainted show red and break the equality.
    window->setColor(Qt::red);
    window->resize(500, 200);
    rig.rows.setParentItem(window->contentItem());
    rig.rows.setPosition(at);
    window->show();
    QElapsedTimer clock;
    clock.start();
    // Events are processed until the window is exposed, with a 5-second limit.
    while (!window->isExposed() && clock.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(window->isExposed());
    // The comparison holds only for the software renderer, so the test stops on any other backend.
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);

    const QImage shown = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QImage picture = rig.picture();
    EXPECT_EQ(shown.copy(QRect(at, picture.size())), picture);
    // Around the item the window is untouched.
    EXPECT_EQ(shown.pixelColor(at.x() - 1, at.y() + 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(at.x() + picture.width(), at.y() + 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(at.x() + 5, at.y() + picture.height()), QColor(Qt::red));

    // A change of the history shows at the next frame.
    rig.history.select(0);
    const QImage again = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(again.copy(QRect(at, picture.size())), rig.picture());
    EXPECT_NE(rig.picture(), picture);
    // The window, declared after the rig, is destroyed first, so the item leaves its scene before
    // then.
    rig.rows.setParentItem(nullptr);
}

} // namespace
