// The QML test runner as ctest runs it, on fixture files: every warning or
// error message fails the file and the output names it; a warning the test
// declared does not; a test case that runs while its file loads (where
// binding errors go unreported) fails; a staged run ends the simulators and
// sessions its tests left open and removes its home folder.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct RunnerRun {
    int exitCode = -1;
    QString output;
};

RunnerRun runFixture(const QString& file, const QStringList& options = {})
{
    QProcess runner;
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(OSC_QMLTEST_RUNNER),
                 options + QStringList{QStringLiteral("-input"), QStringLiteral(OSC_RUNNER_FIXTURES "/") + file});
    RunnerRun run;
    if (!runner.waitForFinished(120000)) {
        runner.kill();
        runner.waitForFinished();
    } else if (runner.exitStatus() == QProcess::NormalExit) {
        run.exitCode = runner.exitCode();
    }
    run.output = QString::fromLocal8Bit(runner.readAll());
    return run;
}

// The processes whose command line holds the text.
QStringList processesWith(const QString& text)
{
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(text.toUtf8()))
            found.append(pid);
    }
    return found;
}

TEST(QmlRunner, EveryUndeclaredWarningOrErrorFailsTheFileNamingIt)
{
    const struct {
        const char* file;
        const char* named; // what the output must show of the message
    } cases[] = {
        {"warns.qml", "undeclared warning 41"},
        {"errors.qml", "error message 42"},
        {"bindingloop.qml", "Binding loop detected"},
        {"reference.qml", "noSuchThing43"},
        {"atload.qml", "length44"},
        // Not a message of the test's, but the condition that loses them.
        {"loading.qml", "when: windowShown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunnerRun run = runFixture(QString::fromLatin1(c.file));
        EXPECT_GT(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("FAIL!"))) << run.output.toStdString();
        // Named on a failure line or the line after it.
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        bool named = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(QStringLiteral("FAIL!")) &&
                (lines[i].contains(QLatin1String(c.named)) || lines.value(i + 1).contains(QLatin1String(c.named))))
                named = true;
        }
        EXPECT_TRUE(named) << run.output.toStdString();
    }
}

TEST(QmlRunner, CleanFilesAndDeclaredWarningsPass)
{
    for (const char* file : {"clean.qml", "declared.qml"}) {
        SCOPED_TRACE(file);
        const RunnerRun run = runFixture(QString::fromLatin1(file));
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QStringLiteral("FAIL!"))) << run.output.toStdString();
    }
}

TEST(QmlRunner, AStagedRunEndsWhatItsTestsLeftOpen)
{
    const RunnerRun run = runFixture(QStringLiteral("staged.qml"), {QStringLiteral("-staged")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QRegularExpressionMatch home = QRegularExpression(QStringLiteral("home=(\\S+)")).match(run.output);
    const QRegularExpressionMatch token =
        QRegularExpression(QStringLiteral("token=(RUNNERTOKEN\\d+)")).match(run.output);
    ASSERT_TRUE(home.hasMatch() && token.hasMatch()) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.captured(1))) << home.captured(1).toStdString();
    EXPECT_EQ(processesWith(token.captured(1)), QStringList()) << "a simulator outlived the run";
    // The fonts the run resolves are named in its output.
    EXPECT_TRUE(run.output.contains(QStringLiteral("fonts: \"Segoe UI\" is"))) << run.output.toStdString();
}

} // namespace
