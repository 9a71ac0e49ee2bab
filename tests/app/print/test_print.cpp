/*
 * Tests PrintManager end to end: each test fixture hands the manager a printer name and a user
 * folder through lambdas, and a fake file chooser that records every save request and answers with
 * a chosen path. print() then runs a job whose jobStarted, jobCompleted and jobFailed signals are
 * caught by spies. Finished PDFs are checked with the poppler tools: pdfinfo gives the page count
 * and size, and pdftoppm renders the first page at 50 dots per inch. The pixel helpers then find
 * the logo band, the image and the label ink by colour. Jobs end through queued signals, so the
 * tests pump the event loop until the expected number of jobs has ended.
 */
#include "app/print/PrintManager.h"

#include "tests/support/MessageCapture.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QMetaClassInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The fill of every test image; the rendered page is searched for this colour, within near()'s
// tolerance, to find where the image was printed.
const QColor kFixtureColour(20, 160, 90);

QImage solidImage(int width, int height, QColor colour = kFixtureColour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct PdfInfo {
    int pages = 0;
    double width = 0;  // points
    double height = 0; // points
};

// Runs pdfinfo on the file and parses its text report. On a 30 second timeout or a non-zero exit
// it records a failure and returns the all-zero PdfInfo, so a caller's page check fails instead of
// reading garbage.
PdfInfo pdfInfo(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdfinfo failed on " << path.toStdString() << ": " << p.readAllStandardError().constData();
        return {};
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    PdfInfo info;
    const auto pages =
        QRegularExpression(QStringLiteral(R"(^Pages:\s+(\d+)$)"), QRegularExpression::MultilineOption).match(out);
    const auto size = QRegularExpression(QStringLiteral(R"(^Page size:\s+([\d.]+) x ([\d.]+) pts)"),
                                         QRegularExpression::MultilineOption)
                          .match(out);
    const auto rotation =
        QRegularExpression(QStringLiteral(R"(^Page rot:\s+(\d+)$)"), QRegularExpression::MultilineOption).match(out);
    // A missing match is reported but does not stop the test; captured() then yields an empty
    // string and the fields read as 0.
    EXPECT_TRUE(pages.hasMatch() && size.hasMatch()) << out.toStdString();
    info.pages = pages.captured(1).toInt();
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    // A page turned by its rotation entry shows the other way round.
    if (rotation.hasMatch() && (rotation.captured(1).toInt() % 180) != 0)
        std::swap(info.width, info.height);
    return info;
}

// The first page of the PDF rendered at 50 dots per inch.
QImage renderPage(const QString& pdf, const QString& folder)
{
    const QString prefix = QDir(folder).filePath(QStringLiteral("page"));
    QProcess p;
    // -singlefile makes pdftoppm write exactly prefix.png instead of a page-numbered name, so the
    // output path is known before the run.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm failed: " << p.readAllStandardError().constData();
        return {};
    }
    // Converted to RGB32 so pixel() gives opaque colours that near() can compare; a missing file
    // gives a null image, which every caller asserts against.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Label ink means all three channels below 110, which rejects the white page and also the fixture
// green, whose green channel is 160.
bool isDark(QRgb c) { return qRed(c) < 110 && qGreen(c) < 110 && qBlue(c) < 110; }

// Per-channel distance check, each channel within the tolerance. For example (30,170,95) is near
// kFixtureColour (20,160,90), but (40,160,90) is not, since 40-20 = 20 exceeds 16.
bool near(QRgb c, QColor expected, int tolerance = 16)
{
    return std::abs(qRed(c) - expected.red()) <= tolerance && std::abs(qGreen(c) - expected.green()) <= tolerance &&
           std::abs(qBlue(c) - expected.blue()) <= tolerance;
}

// How many pixels of `rect` satisfy `test`.
template <typename Test>
int countPixels(const QImage& image, QRect rect, Test test)
{
    // Clipping keeps pixel() in range when a caller's rectangle runs past the page edge.
    rect = rect.intersected(image.rect());
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// The rows of `rect` that hold at least one pixel satisfying `test`: first and last, or {-1, -1}.
template <typename Test>
std::pair<int, int> rowsWith(const QImage& image, QRect rect, Test test)
{
    rect = rect.intersected(image.rect());
    int first = -1, last = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (test(image.pixel(x, y))) {
                if (first < 0)
                    first = y;
                last = y;
                // One matching pixel is enough for the row, so the rest of it is skipped; first is
                // set once and last moves down with each matching row.
                break;
            }
        }
    }
    return {first, last};
}

// The colours of the placeholder logos.
const QColor kProductBlue(0x1b, 0x5f, 0xa8);
const QColor kMakerRed(0xc8, 0x10, 0x2e);

class PrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_userFolder = m_dir.filePath(QStringLiteral("user"));
        ASSERT_TRUE(QDir().mkpath(m_userFolder));
        // The lambdas read m_printer and m_userFolder when the manager calls them, so a test may
        // change these members after SetUp and before print().
        m_manager.setSources({[this] { return m_printer; }, [this] { return m_userFolder; }});
        // The fake dialog runs inside print(): it records each request and answers with m_answer.
        // The cancellation tests clear m_answer and then see no job started.
        m_manager.setFileChooser([this](const platform::SaveFileRequest& request) {
            m_requests.append(request);
            return m_answer;
        });
        QObject::connect(
            &m_manager, &PrintManager::jobStarted, &m_manager,
            [this](const QString&) {
                // Connected directly, so the check runs in whichever thread emits jobStarted. Once
                // an emission comes from any thread other than the manager's own, the flag turns
                // false and stays false.
                m_startedOnMain = m_startedOnMain && QThread::currentThread() == m_manager.thread();
            },
            Qt::DirectConnection);
    }

    // A failed job counts as ended too, so waits also finish on failures.
    int ended() const { return int(m_completed.count() + m_failed.count()); }

    // Waits until `count` jobs have ended; the signals arrive as queued calls.
    bool waitForJobs(int count)
    {
        // Up to 60 seconds in all. Each processEvents call blocks for at most 100 ms while it
        // waits for posted events, so the queued job signals reach the spies.
        QDeadlineTimer deadline(60000);
        while (ended() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return ended() >= count;
    }

    // Prints one image to a PDF chosen in the fake dialog and renders it.
    QImage printAndRender(const QVariant& image, const QString& label, const QString& file, PdfInfo* info = nullptr)
    {
        // Must be set before print(), because the fake chooser returns it during that call.
        m_answer = m_dir.filePath(file);
        // Counting from the jobs already ended lets several calls in one test each wait for their
        // own job.
        const int before = ended();
        m_manager.print(image, label, QStringLiteral("chart"));
        if (!waitForJobs(before + 1)) {
            ADD_FAILURE() << "the job did not end";
            return {};
        }
        // Any earlier failure in the test, not only this job's, stops the render here.
        if (!m_failed.isEmpty()) {
            ADD_FAILURE() << "the job failed: " << m_failed.last().at(1).toString().toStdString();
            return {};
        }
        if (info)
            *info = pdfInfo(m_answer);
        return renderPage(m_answer, m_dir.path());
    }

    // Declared first, so it is destroyed last, after m_manager, whose destructor waits for jobs
    // that may still be writing into this folder.
    QTemporaryDir m_dir;
    QString m_userFolder;
    QString m_printer;
    QString m_answer;
    QList<platform::SaveFileRequest> m_requests;
    // Declared before the spies, which connect to it when they are constructed.
    PrintManager m_manager;
    bool m_startedOnMain = true;
    QSignalSpy m_started{&m_manager, &PrintManager::jobStarted};
    QSignalSpy m_completed{&m_manager, &PrintManager::jobCompleted};
    QSignalSpy m_failed{&m_manager, &PrintManager::jobFailed};
};

TEST_F(PrintTest, ALandscapeImagePrintsToOnePdfPageWithLogosImageAndLabel)
{
    PdfInfo info;
    const QImage page = printAndRender(QVariant::fromValue(solidImage(800, 400)),
                                       QStringLiteral("Nimb-1 SN 0012345\nCaptured 2025-03-01 14:02:07\nthird line"),
                                       QStringLiteral("chart.pdf"), &info);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(info.pages, 1);
    // The page is wider than tall in both the PDF's own size and the rendered pixels.
    EXPECT_GT(info.width, info.height);
    ASSERT_GT(page.width(), page.height());
    ASSERT_EQ(m_started.count(), 1);
    EXPECT_EQ(m_started.first().at(0).toString(), m_answer);
    ASSERT_EQ(m_completed.count(), 1);
    EXPECT_EQ(m_completed.first().at(0).toString(), m_answer);
    EXPECT_TRUE(m_startedOnMain);

    const int W = page.width();
    const int H = page.height();
    // At 50 dots per inch the logo band is 25 pixels high, plus the margin.
    const QRect band(W / 2, H - 40, W - W / 2, 40);
    // Both counts cover only the right half of the bottom band.
    const int blue = countPixels(page, band, [](QRgb c) { return near(c, kProductBlue); });
    const int red = countPixels(page, band, [](QRgb c) { return near(c, kMakerRed); });
    EXPECT_GT(blue, 200) << "product logo";
    EXPECT_GT(red, 100) << "maker logo";
    // The maker's logo sits left of the product logo.
    const auto blueRows = rowsWith(page, band, [](QRgb c) { return near(c, kProductBlue); });
    // Columns are compared only on rows that hold blue. If no blue was found, blueRows.first is
    // -1, the loop does not run, and the two start values stay as they are.
    int rightmostRed = -1, leftmostBlue = W;
    for (int y = blueRows.first; y >= 0 && y <= blueRows.second; ++y)
        for (int x = band.left(); x < W; ++x) {
            if (near(page.pixel(x, y), kMakerRed))
                rightmostRed = std::max(rightmostRed, x);
            if (near(page.pixel(x, y), kProductBlue))
                leftmostBlue = std::min(leftmostBlue, x);
        }
    EXPECT_LT(rightmostRed, leftmostBlue);
    // No logo outside the band.
    EXPECT_EQ(countPixels(page, QRect(0, 0, W, H - 45), [](QRgb c) { return near(c, kMakerRed); }), 0);

    // The image: centred, at the top, the full width (a 2:1 image on a
    // landscape page is limited by the width).
    EXPECT_TRUE(near(page.pixel(W / 2, H * 3 / 100), kFixtureColour));
    // Fixture colour at 3% and at 97% of the width shows that the image spans the page from side
    // to side.
    EXPECT_TRUE(near(page.pixel(W * 3 / 100, H / 4), kFixtureColour));
    EXPECT_TRUE(near(page.pixel(W * 97 / 100, H / 4), kFixtureColour));
    const auto imageRows = rowsWith(page, QRect(W / 2, 0, 1, H), [](QRgb c) { return near(c, kFixtureColour); });
    // A 2:1 image drawn across the full width is half the page width tall, shrunk by the 0.97
    // factor. For a page 600 pixels wide that is 600 * 0.5 * 0.97 = 291 rows, accepted within 30.
    EXPECT_NEAR(double(imageRows.second - imageRows.first), W * 0.5 * 0.97, W * 0.05);

    // The label: ink at the bottom left, below the image and left of the logos.
    const QRect labelArea(0, imageRows.second + 1, W / 3, H - imageRows.second - 1);
    EXPECT_GT(countPixels(page, labelArea, isDark), 30);
}

TEST_F(PrintTest, OrientationFollowsTheImageAndTheImageKeepsClearOfTheBottomArea)
{
    struct Case {
        int width;
        int height;
        bool landscape;
    };
    // 401x400 is only just wider than tall and prints landscape, while the square 400x400 prints
    // portrait, so landscape needs a width strictly greater than the height.
    const Case cases[] = {{800, 400, true}, {400, 400, false}, {300, 900, false}, {401, 400, true}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.width).arg(c.height).toStdString());
        PdfInfo info;
        const QImage page = printAndRender(QVariant::fromValue(solidImage(c.width, c.height)), QStringLiteral("label"),
                                           QStringLiteral("orientation%1.pdf").arg(i++), &info);
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(info.pages, 1);
        EXPECT_EQ(info.width > info.height, c.landscape) << info.width << " x " << info.height;
        EXPECT_EQ(page.width() > page.height(), c.landscape);
        // The image ends at least a fifth of an inch above the half-inch
        // bottom area: 35 pixels at 50 dots per inch.
        const auto rows = rowsWith(page, QRect(page.width() / 2, 0, 1, page.height()),
                                   [](QRgb p) { return near(p, kFixtureColour); });
        ASSERT_GE(rows.first, 0);
        EXPECT_LT(rows.first, page.height() * 3 / 100) << "the image starts at the top";
        EXPECT_LE(rows.second, page.height() - 35);
    }
}

TEST_F(PrintTest, TheLabelTakesOneLineSpacingPerLineAboveTheBottomEdge)
{
    // The ink of one line and of three lines ends at the same place; three
    // lines reach two line spacings higher.
    const QImage one =
        printAndRender(QVariant::fromValue(solidImage(800, 400)), QStringLiteral("Hg"), QStringLiteral("one.pdf"));
    const QImage three = printAndRender(QVariant::fromValue(solidImage(800, 400)), QStringLiteral("Hg\nHg\nHg"),
                                        QStringLiteral("three.pdf"));
    const QImage emptyMiddle = printAndRender(QVariant::fromValue(solidImage(800, 400)), QStringLiteral("Hg\n\nHg"),
                                              QStringLiteral("gap.pdf"));
    ASSERT_FALSE(one.isNull());
    ASSERT_FALSE(three.isNull());
    ASSERT_FALSE(emptyMiddle.isNull());
    // The bottom quarter of the left third, where the label sits.
    const QRect area(0, one.height() * 3 / 4, one.width() / 3, one.height() / 4);
    const auto inkOne = rowsWith(one, area, isDark);
    const auto inkThree = rowsWith(three, area, isDark);
    const auto inkGap = rowsWith(emptyMiddle, area, isDark);
    ASSERT_GE(inkOne.first, 0);
    ASSERT_GE(inkThree.first, 0);
    // Both labels end within a row of each other: the text is anchored at the bottom and grows
    // upward.
    EXPECT_NEAR(inkThree.second, inkOne.second, 1);
    const int lineHeight = inkOne.second - inkOne.first + 1;
    // Three lines start two spacings above one line. If one line's ink spans rows 500 to 511
    // (lineHeight 12) and three lines start at row 476, then spacing is (500 - 476) / 2 = 12.
    const double spacing = (inkOne.first - inkThree.first) / 2.0;
    EXPECT_GT(spacing, lineHeight * 0.8);
    EXPECT_LT(spacing, lineHeight * 2.0);
    // An empty line keeps its place.
    EXPECT_NEAR(inkGap.first, inkThree.first, 1);
    // The middle line's rows, one spacing above the single line's ink and trimmed by a pixel at
    // each end, must hold no ink.
    EXPECT_EQ(
        countPixels(emptyMiddle, QRect(0, inkOne.first - int(spacing) + 1, one.width() / 3, lineHeight - 2), isDark),
        0);
}

TEST_F(PrintTest, TheImageMayComeAsAnythingQtConvertsToAnImage)
{
    struct Case {
        const char* name;
        QVariant image;
        bool showsImage;
    };
    // Text and an invalid QVariant give no image, but each case still prints a page.
    const Case cases[] = {
        {"QImage", QVariant::fromValue(solidImage(800, 400)), true},
        {"QPixmap", QVariant::fromValue(QPixmap::fromImage(solidImage(800, 400))), true},
        {"text", QVariant(QStringLiteral("not an image")), false},
        {"nothing", QVariant(), false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage page = printAndRender(c.image, QStringLiteral("label"), QStringLiteral("variant%1.pdf").arg(i++));
        ASSERT_FALSE(page.isNull());
        // One tenth down the centre column falls inside the image whenever an image is drawn.
        EXPECT_EQ(near(page.pixel(page.width() / 2, page.height() / 10), kFixtureColour), c.showsImage);
        // The page is printed either way, logos and all.
        EXPECT_GT(countPixels(page, QRect(page.width() / 2, page.height() - 40, page.width() / 2, 40),
                              [](QRgb p) { return near(p, kProductBlue); }),
                  100);
    }
}

TEST_F(PrintTest, TheProposedFileIsTheSuggestedNameInTheUserFolderWithItsExtension)
{
    const QString abs = m_dir.filePath(QStringLiteral("elsewhere"));
    struct Case {
        QString suggested;
        QString proposed;
    };
    // A name keeps a .pdf suffix in any letter case, otherwise .pdf is appended, even after
    // another suffix. Relative names, including ones with a subfolder, go under the user folder;
    // absolute paths keep their folder.
    const Case cases[] = {
        {QStringLiteral("chart"), m_userFolder + QStringLiteral("/chart.pdf")},
        {QStringLiteral("Nimb 2025-03-01"), m_userFolder + QStringLiteral("/Nimb 2025-03-01.pdf")},
        {QStringLiteral("data/chart"), m_userFolder + QStringLiteral("/data/chart.pdf")},
        {QStringLiteral("chart.pdf"), m_userFolder + QStringLiteral("/chart.pdf")},
        {QStringLiteral("chart.PDF"), m_userFolder + QStringLiteral("/chart.PDF")},
        {QStringLiteral("chart.Pdf"), m_userFolder + QStringLiteral("/chart.Pdf")},
        {QStringLiteral("chart.pdf.txt"), m_userFolder + QStringLiteral("/chart.pdf.txt.pdf")},
        {abs + QStringLiteral("/chart.pdf"), abs + QStringLiteral("/chart.pdf")},
        {abs + QStringLiteral("/chart"), abs + QStringLiteral("/chart.pdf")},
    };
    m_answer.clear(); // every dialog is cancelled
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suggested.toStdString());
        m_requests.clear();
        m_manager.print(QVariant::fromValue(solidImage(10, 10)), QStringLiteral("label"), c.suggested);
        // Exactly one request per print(), made before print() returns.
        ASSERT_EQ(m_requests.size(), 1);
        EXPECT_EQ(m_requests.first().path, c.proposed);
        EXPECT_EQ(m_requests.first().title, QStringLiteral("Save as PDF..."));
        EXPECT_EQ(m_requests.first().nameFilters, QStringLiteral("PDF Files (*.pdf);;All Files (*)"));
    }
    // Cancelled dialogs start no job and send no signal.
    EXPECT_EQ(m_manager.jobCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_started.count(), 0);
    EXPECT_EQ(ended(), 0);
    // Nothing was written into the user folder either.
    EXPECT_TRUE(QDir(m_userFolder).entryList(QDir::Files).isEmpty());
}

TEST_F(PrintTest, ThePoolIsMadeAtTheFirstPrintWithFiveThreads)
{
    // No pool exists until print() is first called.
    EXPECT_EQ(m_manager.findChild<QThreadPool*>(), nullptr);
    m_answer.clear();
    // Even this print, whose dialog is cancelled because m_answer is empty, leaves a pool behind.
    m_manager.print(QVariant::fromValue(solidImage(10, 10)), QString(), QStringLiteral("chart"));
    QThreadPool* pool = m_manager.findChild<QThreadPool*>();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->maxThreadCount(), 5);
    m_manager.print(QVariant::fromValue(solidImage(10, 10)), QString(), QStringLiteral("chart"));
    // The second print reuses the same pool.
    EXPECT_EQ(m_manager.findChildren<QThreadPool*>().size(), 1);
}

TEST_F(PrintTest, WithAPrinterNameSetNoDialogIsShownAndAnUnknownPrinterFails)
{
    // Captures the warning the failed job logs, so it can be counted.
    MessageCapture messages;
    m_printer = QStringLiteral("Ghost Printer 9000");
    m_answer = m_dir.filePath(QStringLiteral("never.pdf"));
    m_manager.print(QVariant::fromValue(solidImage(800, 400)), QStringLiteral("label"), QStringLiteral("chart"));
    // With a printer name set, the chooser is never called.
    EXPECT_TRUE(m_requests.isEmpty());
    ASSERT_TRUE(waitForJobs(1));
    EXPECT_EQ(m_completed.count(), 0);
    ASSERT_EQ(m_failed.count(), 1);
    // Here the job is named by the printer instead of by a file path, in both the started and the
    // failed signals.
    EXPECT_EQ(m_failed.first().at(0).toString(), m_printer);
    EXPECT_EQ(m_failed.first().at(1).toString(), QStringLiteral("Invalid printer: Ghost Printer 9000"));
    ASSERT_EQ(m_started.count(), 1);
    EXPECT_EQ(m_started.first().at(0).toString(), m_printer);
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("Invalid printer: Ghost Printer 9000")), 1);
    EXPECT_FALSE(QFileInfo::exists(m_answer));
    EXPECT_FALSE(QFileInfo::exists(m_userFolder + QStringLiteral("/chart.pdf")));
}

TEST_F(PrintTest, APdfThatCannotBeCreatedFailsTheJob)
{
    MessageCapture messages;
    // The parent folders do not exist, so the PDF cannot be created.
    m_answer = m_dir.filePath(QStringLiteral("missing/folder/chart.pdf"));
    m_manager.print(QVariant::fromValue(solidImage(800, 400)), QStringLiteral("label"), QStringLiteral("chart"));
    ASSERT_TRUE(waitForJobs(1));
    EXPECT_EQ(m_completed.count(), 0);
    ASSERT_EQ(m_failed.count(), 1);
    EXPECT_EQ(m_failed.first().at(0).toString(), m_answer);
    EXPECT_EQ(m_failed.first().at(1).toString(), QStringLiteral("Print failed"));
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("Print failed")), 1);
    EXPECT_EQ(m_started.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(m_answer));
}

TEST_F(PrintTest, TwoQuickPrintsAreTwoJobsEachWithItsOwnSignals)
{
    const QString first = m_dir.filePath(QStringLiteral("first.pdf"));
    const QString second = m_dir.filePath(QStringLiteral("second.pdf"));
    m_answer = first;
    m_manager.print(QVariant::fromValue(solidImage(800, 400)), QStringLiteral("one"), QStringLiteral("a"));
    // jobCount rises as soon as print() returns, while the job may still be running.
    EXPECT_EQ(m_manager.jobCount(), 1);
    m_answer = second;
    m_manager.print(QVariant::fromValue(solidImage(400, 800)), QStringLiteral("two"), QStringLiteral("b"));
    EXPECT_EQ(m_manager.jobCount(), 2);
    ASSERT_TRUE(waitForJobs(2));
    QCoreApplication::processEvents();

    EXPECT_EQ(m_failed.count(), 0);
    QStringList started, completed;
    for (const auto& args : m_started)
        started << args.at(0).toString();
    for (const auto& args : m_completed)
        completed << args.at(0).toString();
    // Sorted, because the two jobs may end in either order on the pool.
    started.sort();
    completed.sort();
    EXPECT_EQ(started, QStringList({first, second}));
    EXPECT_EQ(completed, QStringList({first, second}));
    EXPECT_TRUE(m_startedOnMain);
    EXPECT_EQ(pdfInfo(first).pages, 1);
    EXPECT_EQ(pdfInfo(second).pages, 1);
}

TEST(PrintManagerLifetime, DestroyingTheManagerWaitsForItsJobs)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("late.pdf"));
    auto* manager = new PrintManager;
    manager->setFileChooser([&](const platform::SaveFileRequest&) { return file; });
    manager->print(QVariant::fromValue(solidImage(800, 400)), QStringLiteral("label"), QStringLiteral("late"));
    // Deleted straight after print(). The PDF checked next is complete only if the destructor
    // waited for the job.
    delete manager;
    EXPECT_EQ(pdfInfo(file).pages, 1);
    QCoreApplication::processEvents(); // the queued signals of the gone manager are dropped
}

TEST(PrintManagerQml, IsAQmlTypeThatQmlCannotCreate)
{
    // Checks the class info entries and the meta-object signatures that the QML registration
    // relies on.
    const QMetaObject& mo = PrintManager::staticMetaObject;
    const int element = mo.indexOfClassInfo("QML.Element");
    ASSERT_GE(element, 0);
    EXPECT_STREQ(mo.classInfo(element).value(), "auto");
    const int creatable = mo.indexOfClassInfo("QML.Creatable");
    ASSERT_GE(creatable, 0);
    EXPECT_STREQ(mo.classInfo(creatable).value(), "false");
    const int reason = mo.indexOfClassInfo("QML.UncreatableReason");
    ASSERT_GE(reason, 0);
    EXPECT_STREQ(mo.classInfo(reason).value(), "Cannot be created by QML");
    EXPECT_GE(mo.indexOfMethod("print(QVariant,QString,QString)"), 0);
    EXPECT_GE(mo.indexOfSignal("jobStarted(QString)"), 0);
    EXPECT_GE(mo.indexOfSignal("jobCompleted(QString)"), 0);
    EXPECT_GE(mo.indexOfSignal("jobFailed(QString,QString)"), 0);
}

} // namespace
