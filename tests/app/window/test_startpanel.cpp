// The start page's connect panel in the program's own window, started again
// and again while the window is busy as it builds the page: the start tab's
// key and the File menu of the window's menu bar opened and closed at once,
// in a window of the size the panel once lost its shape in. In every start
// the panel keeps its shape: the serial port and its rate in one row, the
// address field under them, both as wide as the column, and Connect beside
// them, as tall as both. A panel that lost its shape once in fifty starts
// must show here, so the starts are many and each is kept cheap: the tree
// read once the menu has closed, a screenshot only of a faulty panel. Each
// start has an X server and accessibility bus of its own: on a bus that had
// served an earlier start, the first read of the tree after a menu opened
// stalled for about 17 s.

#include "tests/support/ProgramDriver.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Enough starts to see a fault of one start in fifty, in rounds that each
// fit well within a test's time limit on a small machine.
constexpr int kRounds = 4;
constexpr int kStartsPerRound = 15;

struct Panel {
    AccessibleNode port; // the serial port list, beside the rate list
    AccessibleNode rate;
    AccessibleNode address;
    AccessibleNode connect;
};

// The panel's controls once all of them show and the menu has closed;
// nothing after the time.
std::optional<Panel> waitForPanel(ProgramDriver& driver)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (const std::optional<AccessibleTree> tree = driver.accessibleTree()) {
            const AccessibleNode* rate = tree->find(QStringLiteral("combo box"), QStringLiteral("Baud rate"));
            const AccessibleNode* address = tree->find(QStringLiteral("text"), QStringLiteral("Hostname:Port"));
            const AccessibleNode* connect = tree->find(QStringLiteral("push button"), QStringLiteral("Connect"));
            const bool menuOpen = tree->find(QStringLiteral("menu item"), QStringLiteral("Quit")) != nullptr;
            const AccessibleNode* port = nullptr;
            // The port list has no name of its own: the combo box left of
            // the rate list, in its row.
            std::function<void(const AccessibleNode&)> look = [&](const AccessibleNode& node) {
                if (rate && node.role == QLatin1String("combo box") && node.isShowing() &&
                    node.extents.right() < rate->extents.left() && node.centre().y() >= rate->extents.top() &&
                    node.centre().y() <= rate->extents.bottom())
                    port = &node;
                for (const AccessibleNode& child : node.children)
                    look(child);
            };
            for (const AccessibleNode& window : tree->windows())
                look(window);
            if (rate && address && connect && port && !menuOpen)
                return Panel{*port, *rate, *address, *connect};
        }
        QThread::msleep(200);
    }
    return std::nullopt;
}

// What is wrong with the panel's shape; empty when nothing is.
QStringList panelFaults(const Panel& p)
{
    QStringList faults;
    const auto fault = [&faults](bool wrong, const char* text) {
        if (wrong)
            faults << QString::fromLatin1(text);
    };
    fault(p.port.extents.width() <= 0, "the port list has no width");
    fault(p.address.extents.top() <= p.rate.extents.bottom(), "the address field is not under the port row");
    fault(p.address.extents.left() != p.port.extents.left(), "the address field does not line up with the port list");
    fault(p.address.extents.right() != p.rate.extents.right(), "the address field is not as wide as the port row");
    fault(p.connect.extents.left() <= p.address.extents.right(), "Connect covers the address field");
    fault(p.connect.extents.top() > p.port.extents.top() || p.connect.extents.bottom() < p.address.extents.bottom(),
          "Connect is not as tall as the port row and the field");
    return faults;
}

class StartPanel : public ::testing::TestWithParam<int>
{};

TEST_P(StartPanel, KeepsItsShapeInEveryStartWhileTheWindowIsBusy)
{
    const int first = GetParam() * kStartsPerRound + 1;
    for (int start = first; start < first + kStartsPerRound; ++start) {
        SCOPED_TRACE(start);
        ProgramDriver driver({.windowManager = true, .accessibility = true});
        ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
        const QString program =
            driver.stageWith("app.windowWidth := 1050\napp.windowHeight := 559\napp.windowMaximized := false\n");
        ASSERT_FALSE(program.isEmpty());
        ASSERT_TRUE(driver.start(program));
        const unsigned long window = driver.waitForWindow();
        ASSERT_NE(window, 0u);
        const QRect frame = driver.x().geometry(window);
        // While the start page is still being built.
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        const std::optional<AccessibleNode> file =
            driver.waitForNode(QStringLiteral("menu bar"), QStringLiteral("File"));
        ASSERT_TRUE(file);
        ASSERT_TRUE(driver.click(file->centre()));
        ASSERT_TRUE(driver.waitForNode(QStringLiteral("menu item"), QStringLiteral("Quit")));
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

        const std::optional<Panel> panel = waitForPanel(driver);
        ASSERT_TRUE(panel) << "the connect panel did not show, or the menu stayed open";
        const QStringList faults = panelFaults(*panel);
        if (!faults.isEmpty()) {
            const QString shot = driver.screenshot(QStringLiteral("start-%1.png").arg(start), frame);
            ADD_FAILURE() << faults.join(QLatin1String("; ")).toStdString() << " (" << shot.toStdString() << ")";
        }
        ASSERT_TRUE(driver.closeWindow(window));
        const ProgramRun run = driver.waitForEnd();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, StartPanel, ::testing::Range(0, kRounds));

} // namespace
