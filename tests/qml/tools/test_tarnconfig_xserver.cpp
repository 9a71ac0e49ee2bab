// The cesium standard's configuration tool in the program, on an X server of
// its own, connected to a simulated unit whose port 1 runs at 5 MHz, with
// the device test pack installed (its parameter descriptors define the
// unit's parameters): choosing 10 MHz for port 1 with the mouse and
// pressing the outputs' Apply sets the unit's port 1 to 10 MHz, and the box
// then shows "10" without its modified mark (the accent colour).

#include "tests/support/AccessibleTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SimProcess.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The pixels of the area in the window's accent colour (Cobalt), as the
// bold text of a modified box draws it; -1 when the picture is unreadable.
int accentPixels(const QString& picture, const QRect& area)
{
    const QImage image(picture);
    if (image.isNull())
        return -1;
    const QColor accent(0x3e, 0x65, 0xff);
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40 &&
                std::abs(c.blue() - accent.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// The unit's port 1 frequency as its control line tells it; NaN without
// an answer.
double simulatedFrequency(SimProcess& simulator)
{
    if (!simulator.control(
            {{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("key"), QStringLiteral("freq1")}}))
        return std::nan("");
    const QList<QJsonObject> events = simulator.events();
    for (auto event = events.crbegin(); event != events.crend(); ++event) {
        if (event->value(QStringLiteral("event")).toString() == QStringLiteral("value") &&
            event->value(QStringLiteral("key")).toString() == QStringLiteral("freq1"))
            return event->value(QStringLiteral("value")).toDouble();
    }
    return std::nan("");
}

// The node once it reports itself enabled.
std::optional<AccessibleNode> waitEnabled(ProgramDriver& driver, const QString& role, const QString& name)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* node = tree ? tree->find(role, name) : nullptr;
        if (node && node->states.contains(QStringLiteral("enabled")))
            return *node;
        QThread::msleep(200);
    }
    return std::nullopt;
}

TEST(TarnConfigProgram, ChoosingAPortFrequencySetsTheUnit)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* simulator =
        driver.startSimulator(QStringLiteral("tarn"), {QStringLiteral("--set"), QStringLiteral("freq1=5000000")});
    ASSERT_NE(simulator, nullptr);
    const unsigned long id =
        startOnAddressedWindow(driver, QStringLiteral(OSC_TEST_PACKS "/devtest"),
                               QStringLiteral(OSC_TARN_FIXTURES "/TarnWindow.qml"), simulator->address());
    ASSERT_NE(id, 0u);
    const QRect frame = driver.x().geometry(id);

    ASSERT_TRUE(driver.clickNode(QStringLiteral("push button"), QStringLiteral("Configuration")));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("heading"), QStringLiteral("Outputs")));
    // Enabled once the unit has reported its frequency.
    const std::optional<AccessibleNode> box =
        waitEnabled(driver, QStringLiteral("combo box"), QStringLiteral("Port 1 Frequency"));
    ASSERT_TRUE(box);
    EXPECT_EQ(simulatedFrequency(*simulator), 5e6);

    ASSERT_TRUE(driver.click(box->centre()));
    const std::optional<AccessibleNode> entry = driver.waitForNode(QStringLiteral("list item"), QStringLiteral("10"));
    if (!entry) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        FAIL() << "no entry 10: " << (tree ? tree->text().toStdString() : std::string());
    }
    ASSERT_TRUE(driver.click(entry->centre()));
    // Off the controls: a tooltip of the box below would cover the choice.
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"), QStringLiteral("0")}));
    const std::optional<AccessibleNode> apply =
        waitEnabled(driver, QStringLiteral("push button"), QStringLiteral("Apply"));
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->description.toStdString(), "Apply selected output port frequencies");
    ASSERT_TRUE(driver.parkPointer());
    const QString chosen = driver.screenshot(QStringLiteral("tarn-config-chosen.png"), frame);
    EXPECT_GT(accentPixels(chosen, box->extents), 0) << "the choice is not marked";

    ASSERT_TRUE(driver.click(apply->centre()));
    ASSERT_TRUE(driver.parkPointer());
    QElapsedTimer timer;
    timer.start();
    double frequency = simulatedFrequency(*simulator);
    while (frequency != 1e7 && timer.elapsed() < waitLimitMs(20000)) {
        QThread::msleep(200);
        frequency = simulatedFrequency(*simulator);
    }
    EXPECT_EQ(frequency, 1e7);

    // Rebound once the task has ended: "10", unmarked.
    int marked = -1;
    QString applied;
    timer.restart();
    while (marked != 0 && timer.elapsed() < 20000) {
        applied = driver.screenshot(QStringLiteral("tarn-config-applied.png"), frame);
        marked = accentPixels(applied, box->extents);
        if (marked != 0)
            QThread::msleep(300);
    }
    EXPECT_EQ(marked, 0) << "the box keeps its modified mark";
    const std::optional<AccessibleNode> shown =
        waitEnabled(driver, QStringLiteral("combo box"), QStringLiteral("Port 1 Frequency"));
    ASSERT_TRUE(shown);
    std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->unnamedControls().join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
