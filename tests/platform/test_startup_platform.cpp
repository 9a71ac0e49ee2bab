// The start-up facilities of the platform layer: the graphics interface,
// the unattended (non-interactive) run and the form of the menu bar.

#include "platform/Graphics.h"
#include "platform/Interaction.h"
#include "platform/MenuBarForm.h"

#include "tests/support/MessageCapture.h"
#include "tests/support/ScopedEnvironment.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Switch {
    std::optional<QByteArray> value;
    bool on;
};

// The same rule for both variables: set to anything but "" or "0". On and
// off alternate, so that no choice outlives the next one.
const Switch kSwitches[] = {
    {std::nullopt, false},    {QByteArray("1"), true},    {QByteArray(""), false},    {QByteArray("yes"), true},
    {QByteArray("0"), false}, {QByteArray("true"), true}, {QByteArray(" 0 "), false},
};

TEST(StartupPlatform, SoftwareRenderingOnlyWhenTheEnvironmentAsks)
{
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.value ? s.value->constData() : "<unset>");
        ScopedVariable variable(platform::kSoftwareRenderingVariable, s.value);
        EXPECT_EQ(platform::softwareRenderingRequested(), s.on);
        platform::selectGraphicsApi();
        // Software rendering is a backend of its own; OpenGL drives the default one.
        EXPECT_EQ(QQuickWindow::sceneGraphBackend(), s.on ? QStringLiteral("software") : QString());
        if (!s.on) {
            EXPECT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
        }
    }
}

TEST(StartupPlatform, NonInteractiveFollowsTheEnvironment)
{
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.value ? s.value->constData() : "<unset>");
        ScopedVariable variable(platform::kNonInteractiveVariable, s.value);
        EXPECT_EQ(platform::isNonInteractive(), s.on);
    }
}

TEST(StartupPlatform, MenuBarFormIsForcedOnlyByItsTwoWords)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const bool platformForm = true; // the desktop draws the window's menu bar
#else
    const bool platformForm = false; // nothing would show a native one
#endif
    const struct {
        std::optional<QByteArray> value;
        bool native;
    } cases[] = {
        {std::nullopt, platformForm},    {QByteArray("native"), true},        {QByteArray("window"), false},
        {QByteArray(" Native "), true},  {QByteArray("WINDOW"), false},       {QByteArray(""), platformForm},
        {QByteArray("1"), platformForm}, {QByteArray("nativ"), platformForm}, {QByteArray("in-window"), platformForm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value->constData() : "<unset>");
        ScopedVariable variable(platform::kMenuBarVariable, c.value);
        EXPECT_EQ(platform::nativeMenuBar(), c.native);
    }
}

// Nobody is at the screen: nothing is shown (a shown box would never return
// here), the messages reach the log, and a question is answered No.
TEST(StartupPlatform, NonInteractiveRunLogsInsteadOfShowing)
{
    ScopedVariable variable(platform::kNonInteractiveVariable, QByteArray("1"));
    MessageCapture capture;

    platform::showCritical(QStringLiteral("Oscillarium™ Software"),
                           QStringLiteral("The application failed to load resources and will now exit."));
    EXPECT_EQ(
        capture.count(QtCriticalMsg, QStringLiteral("The application failed to load resources and will now exit.")), 1);

    EXPECT_FALSE(platform::askYesNo(QStringLiteral("Install Pack"), QStringLiteral("Install abc 2.39.1.0?")));
    platform::showInformation(QStringLiteral("Install Pack"), QStringLiteral("abc installed."));
    const QList<MessageCapture::Message> messages = capture.messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[1].type, QtWarningMsg);
    EXPECT_TRUE(messages[1].text.contains(QStringLiteral("Install abc 2.39.1.0?"))) << messages[1].text.toStdString();
    EXPECT_EQ(messages[2].type, QtInfoMsg);
    EXPECT_EQ(messages[2].text, QStringLiteral("abc installed."));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// The log holds one entry per line: a box of several paragraphs is logged as
// one line, never as lines without the time and level in front.
TEST(StartupPlatform, NonInteractiveBoxOfParagraphsIsOneLogLine)
{
    ScopedVariable variable(platform::kNonInteractiveVariable, QByteArray("1"));
    MessageCapture capture;

    platform::showCritical(QStringLiteral("Install Device Support Pack"),
                           QStringLiteral("broken.opz\n\nInvalid file format"));
    const QList<MessageCapture::Message> messages = capture.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("broken.opz: Invalid file format"));
}

} // namespace
