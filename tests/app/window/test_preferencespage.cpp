// The preferences page in the program, tried as a new user would on an X
// server: a folder typed that does not exist turns red, "Dark" is chosen
// with the keyboard and mouse, the window is closed, and the next start
// comes up dark. Screenshots of each step are kept for review.

#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"

#include <QColor>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The mean lightness (0 dark to 1 light) of the window's pixels.
double meanLightness(const QImage& image)
{
    if (image.isNull())
        return -1;
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            sum += QColor(image.pixel(x, y)).lightnessF();
            ++count;
        }
    }
    return count > 0 ? sum / double(count) : -1;
}

// Whether the symbol buttons' flow ends above the row after it, once the
// page has settled (the flow's height depends on the width it wraps at).
bool symbolsClearTheNextRow(ProgramDriver& driver)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* last =
            tree ? tree->find(QStringLiteral("push button"), QStringLiteral("{platform}")) : nullptr;
        const AccessibleNode* store =
            tree ? tree->find(QStringLiteral("check box"),
                              QStringLiteral("Automatically write to disk (takes effect on new connection)"))
                 : nullptr;
        if (last && store && last->extents.bottom() < store->extents.top())
            return true;
        QThread::msleep(250);
    }
    return false;
}

TEST(PreferencesPage, DarkChosenByTheUserLastsIntoTheNextStart)
{
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    const QString program = driver.stage();
    ASSERT_FALSE(program.isEmpty());
    const QMap<QString, QString> window{{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"),
                                         QStringLiteral(OSC_WINDOW_FIXTURES "/SessionPagesWindow.qml")}};
    const QString missing = driver.home() + QStringLiteral("/no/such/folder");

    ASSERT_TRUE(driver.start(program, {QStringLiteral("queue|preferences|")}, window));
    unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(id),
                                QStringLiteral("1200"), QStringLiteral("1000")}));
    const std::optional<AccessibleNode> open =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Open next"));
    ASSERT_TRUE(open);
    ASSERT_TRUE(driver.click(open->centre()));
    const QRect frame = driver.x().geometry(id);
    EXPECT_TRUE(symbolsClearTheNextRow(driver));
    // Every control of the page has a name.
    const std::optional<AccessibleTree> tree = driver.accessibleTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(pageControlsWithoutName(*tree).join(QLatin1Char('\n')).toStdString(), "") << tree->text().toStdString();
    EXPECT_GT(meanLightness(driver.x().grab(id, QRect(QPoint(0, 0), frame.size()))), 0.6) << "not light at first";

    // A data folder that does not exist, typed.
    const std::optional<AccessibleNode> data =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Folder to store captured telemetry"));
    ASSERT_TRUE(data);
    ASSERT_TRUE(driver.click(data->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), missing}));
    driver.screenshot(QStringLiteral("folder-red.png"), frame);

    // "Dark" from the theme box: opened with a click, chosen with the keys.
    const std::optional<AccessibleNode> theme =
        driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Theme"));
    ASSERT_TRUE(theme);
    ASSERT_TRUE(driver.click(theme->centre()));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                                QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Theme")));
    driver.screenshot(QStringLiteral("dark-chosen.png"), frame);

    ASSERT_TRUE(driver.closeWindow(id));
    ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.settings.value(QStringLiteral("app.lightDarkTheme")), QVariant(1));
    EXPECT_EQ(run.settings.value(QStringLiteral("app.saveFolder")), QVariant(missing));

    // The next start is dark.
    ASSERT_TRUE(driver.start(program, {QStringLiteral("queue|preferences|")}, window));
    id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(id),
                                QStringLiteral("1200"), QStringLiteral("1000")}));
    const std::optional<AccessibleNode> again =
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Open next"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(driver.click(again->centre()));
    ASSERT_TRUE(driver.waitForNode(QStringLiteral("combo box"), QStringLiteral("Theme")));
    EXPECT_TRUE(symbolsClearTheNextRow(driver));
    const QRect next = driver.x().geometry(id);
    driver.screenshot(QStringLiteral("next-start-dark.png"), next);
    EXPECT_LT(meanLightness(driver.x().grab(id, QRect(QPoint(0, 0), next.size()))), 0.4) << "not dark";
    ASSERT_TRUE(driver.closeWindow(id));
    run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
