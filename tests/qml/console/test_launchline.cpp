// The console's launch line for a script file, run by the stock Lua
// interpreter with a launch that prints its argument: every file name, the
// hostile ones too, reaches launch exactly as it is, and nothing of it runs
// as code.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The module's script-file library, as the console imports it.
class LaunchLine : public ::testing::Test
{
protected:
    // Builds a QML object whose line() hands its argument to the library's launchLine; the library
    // is imported by its file URL, and the component itself has no URL.
    void SetUp() override
    {
        QQmlComponent component(&m_engine);
        const QString library = QUrl::fromLocalFile(QStringLiteral(OSC_SCRIPT_FILES_JS)).toString();
        component.setData(QStringLiteral("import QtQml\nimport \"%1\" as ScriptFiles\n"
                                         "QtObject { function line(path) { return ScriptFiles.launchLine(path) } }")
                              .arg(library)
                              .toUtf8(),
                          QUrl());
        // A failure to create the object is fatal in SetUp, so the test body never runs without
        // it.
        m_object.reset(component.create());
        ASSERT_TRUE(m_object) << component.errorString().toStdString();
    }

    QString line(const QString& path)
    {
        QVariant made;
        // The result comes back as a QVariant; a failed call leaves it invalid, and that turns
        // into an empty string.
        QMetaObject::invokeMethod(m_object.get(), "line", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, path));
        return made.toString();
    }

    // m_engine is declared before m_object, so the object is destroyed before the engine that made
    // it.
    QQmlEngine m_engine;
    QScopedPointer<QObject> m_object;
};

struct Case {
    const char* name;
    QString path;
};

TEST_F(LaunchLine, TheInterpreterGetsExactlyThePathAndRunsNothingElse)
{
    // The cases cover quotes, backslashes, line breaks, control characters, non-ASCII letters and
    // Lua long brackets, several of them shaped to end the string literal and run os.execute.
    const Case cases[] = {
        {"plain", QStringLiteral("/home/user/scripts/run.lua")},
        {"double quote", QStringLiteral("/s/a\"b.lua")},
        {"backslash", QStringLiteral("/s/a\\b.lua")},
        {"backslash and quote", QStringLiteral("/s/a\\\".lua")},
        {"closes the string", QStringLiteral("/s/a\\\"); os.execute('touch X') --.lua")},
        {"closes it without a backslash", QStringLiteral("/s/a\"); os.execute('touch X') --.lua")},
        {"newline", QStringLiteral("/s/a\nos.execute('touch X')\n.lua")},
        {"carriage return and digits", QStringLiteral("/s/a\r123\t9\x7F.lua")},
        {"accent", QStringLiteral("/s/\u00e9t\u00e9.lua")},
        {"long bracket", QStringLiteral("/s/]]..os.execute('touch X')..[[.lua")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh, empty working folder: a file that appears in it, such as the X
        // that touch would make, shows that code ran.
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString launchLine = line(c.path);
        ASSERT_TRUE(launchLine.startsWith(QStringLiteral("launch(\""))) << launchLine.toStdString();
        // One line: a Lua comment or statement cannot start on a next one.
        EXPECT_FALSE(launchLine.contains(QLatin1Char('\n')) || launchLine.contains(QLatin1Char('\r')));

        QProcess lua;
        lua.setWorkingDirectory(work.path());
        // The first -e redefines launch to write its argument unchanged, so standard output must
        // equal the path's UTF-8 bytes. The second -e runs the launch line itself.
        lua.start(QStringLiteral(OSC_LUA_INTERPRETER),
                  {QStringLiteral("-e"), QStringLiteral("launch = function(path) io.write(path) end"),
                   QStringLiteral("-e"), launchLine});
        ASSERT_TRUE(lua.waitForFinished(30000));
        EXPECT_EQ(lua.exitCode(), 0) << lua.readAllStandardError().toStdString();
        EXPECT_EQ(lua.readAllStandardOutput(), c.path.toUtf8()) << launchLine.toStdString();
        EXPECT_TRUE(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "the line ran code: " << launchLine.toStdString();
    }
}

TEST_F(LaunchLine, PlainPathsAreWrittenAsTheyAre)
{
    EXPECT_EQ(line(QStringLiteral("/home/u/s.lua")), QStringLiteral("launch(\"/home/u/s.lua\")"));
    EXPECT_EQ(line(QStringLiteral("C:/Users/u/s p.lua")), QStringLiteral("launch(\"C:/Users/u/s p.lua\")"));
    // Even an empty path still gives a complete call, with an empty string as its argument.
    EXPECT_EQ(line(QString()), QStringLiteral("launch(\"\")"));
}

} // namespace
