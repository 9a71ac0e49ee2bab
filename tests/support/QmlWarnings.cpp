#include "QmlWarnings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <cstdio>

namespace qmlwarnings {

namespace {

// What is installed; written on the GUI thread before the tests run.
QtMessageHandler forwardHandler = nullptr;
QtMessageHandler testLogHandler = nullptr;

QMutex& strayMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList& strays()
{
    static QStringList list;
    return list;
}

// The patterns of expect, for the test function and data row named.
struct Expected {
    QByteArray function;
    QByteArray dataTag;
    QList<QRegularExpression> patterns;
};

Expected& expected()
{
    static Expected e;
    return e;
}

QByteArray currentText(const char* text) { return text ? QByteArray(text) : QByteArray(); }

// Whether the message is one the running function declared; the patterns of
// a function that ended are dropped. Under the top handler's lock.
bool isExpected(const QString& message)
{
    Expected& e = expected();
    if (e.patterns.isEmpty())
        return false;
    if (e.function != currentText(QTest::currentTestFunction()) || e.dataTag != currentText(QTest::currentDataTag())) {
        e.patterns.clear();
        return false;
    }
    for (const QRegularExpression& pattern : std::as_const(e.patterns)) {
        if (message.contains(pattern))
            return true;
    }
    return false;
}

QRecursiveMutex& topMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

// Set while the top handler runs on this thread: the handlers below it
// must not write the message out a second time.
thread_local int t_topDepth = 0;

bool isProblem(QtMsgType type) { return type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg; }

// The engine of a test file counts each object whose making began; one
// that went before it was complete (a tab closed while its page loaded in
// the background) stays counted, and the engine names the count when it
// goes after the file's tests. Nothing is left behind by then (the leak
// check runs after it), so the count alone fails no run.
bool isEngineTeardownCount(const QString& message)
{
    return message.contains(QLatin1String("items in the process of being created at engine destruction"));
}

// Under the offscreen platform of the test runs, a window asks for
// window-system services the platform lacks, and the platform says so:
// about the test's platform, not the program. Each notice is allowed by
// its exact text, for the one request the program makes:
//  - the save dialog (a widget window) passes its size limits on to the
//    window system as it is shown;
//  - a dialog or window brought to the front is raised;
//  - a widget popup of the save dialog (its name completer) grabs the
//    keyboard while it is open.
const QLatin1String kOffscreenNotices[] = {
    QLatin1String("This plugin does not support propagateSizeHints()"),
    QLatin1String("This plugin does not support raise()"),
    QLatin1String("This plugin does not support grabbing the keyboard"),
};

bool isOffscreenPlatformNotice(const QString& message)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return false;
    for (const QLatin1String& notice : kOffscreenNotices) {
        if (message == notice)
            return true;
    }
    return false;
}

// Qt's animation timer stops its driver while only pauses run (a scroll
// bar waits so before it fades) and, when the last other animation ends in
// the same turn, stops it a second time and says so. Its own bookkeeping:
// no animation is cut short by it.
bool isAnimationDriverNotice(const QString& message)
{
    return message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
}

// Messages that fail nothing.
bool isHarmless(const QString& message)
{
    return isEngineTeardownCount(message) || isOffscreenPlatformNotice(message) || isAnimationDriverNotice(message);
}

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("Warning");
    case QtCriticalMsg:
        return QStringLiteral("Error");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    default:
        return QStringLiteral("Info");
    }
}

void forward(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (forwardHandler) {
        forwardHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    std::fflush(stderr);
}

// Beneath everything: before Qt Test logs, after it stopped, and what Qt
// Test hands down while it does not log.
void baseHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_topDepth == 0)
        forward(type, context, message);
    if (isProblem(type) && !isHarmless(message))
        addStray(levelName(type) + QStringLiteral(": ") + message);
}

// Over Qt Test's handler while it logs.
void topHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_topDepth > 0 || !testLogHandler) {
        // A message raised while one is handled: Qt Test is not asked again.
        baseHandler(type, context, message);
        return;
    }
    ++t_topDepth;
    // The application log gets every line; standard error only what Qt Test
    // does not log itself.
    if (forwardHandler)
        forwardHandler(type, context, message);
    // Qt Test's lists are not guarded: one thread at a time hands it messages.
    QMutexLocker lock(&topMutex());
    const bool inTest = QTest::currentTestFunction() != nullptr;
    if (inTest && (type == QtWarningMsg || type == QtCriticalMsg) &&
        (isExpected(message) || isOffscreenPlatformNotice(message))) {
        --t_topDepth;
        return;
    }
    if (!inTest && isProblem(type) && !isHarmless(message))
        addStray(levelName(type) + QStringLiteral(": ") + message);
    if (inTest && type == QtWarningMsg) {
        // Matches every warning; one the test declared is ignored first.
        static const QRegularExpression any(QStringLiteral(".?"));
        QTest::failOnWarning(any);
    }
    testLogHandler(type, context, message);
    if (inTest && type == QtCriticalMsg) {
        const QByteArray text = "Received an error message: " + message.toUtf8();
        QTest::qFail(text.constData(), context.file, context.line);
    }
    --t_topDepth;
}

} // namespace

void install(QtMessageHandler forwardTo)
{
    forwardHandler = forwardTo;
    const QtMessageHandler previous = qInstallMessageHandler(baseHandler);
    // Over Qt Test's handler already: the top one stays.
    if (previous == topHandler)
        qInstallMessageHandler(topHandler);
}

namespace {

// Qt Quick Test's result object of the runner's own: it starts the log and
// tells how many test functions have run. Its engine lives until finish.
QQmlEngine* resultEngine = nullptr;
QObject* testResult = nullptr;

int functionsRun()
{
    int count = 0;
    for (const char* name : {"passCount", "failCount", "skipCount"})
        count += testResult->property(name).toInt();
    return count;
}

} // namespace

bool watchTestLog(QQmlEngine*)
{
    if (!testResult) {
        resultEngine = new QQmlEngine;
        QQmlComponent component(resultEngine);
        component.setData("import QtTest\nTestResult {}\n", QUrl(QStringLiteral("qrc:/qmltest/TestLogStart.qml")));
        testResult = component.create();
        if (!testResult) {
            std::fprintf(stderr, "cannot start the test log: %s\n", qPrintable(component.errorString()));
            return false;
        }
    }
    // Qt Quick Test starts its log when the first test case runs, which
    // happens while the file loads; started here, its handler is in place
    // now and the runner's can go over it.
    QMetaObject::invokeMethod(testResult, "startLogging");
    const QtMessageHandler previous = qInstallMessageHandler(topHandler);
    if (previous != topHandler && previous != baseHandler)
        testLogHandler = previous;

    // While a file loads, the engine holds back the errors of bindings and
    // drops those of objects gone before the load ends: a test case must run
    // once the file has loaded ("when: windowShown"). The first turn of the
    // event loop comes after the load; a test function that ran before it
    // ran during the load.
    const int before = functionsRun();
    QTimer::singleShot(0, qApp, [before] {
        if (QTest::currentTestFunction() != nullptr || functionsRun() != before)
            addStray(QStringLiteral("Error: a test case ran while its file loaded, where binding errors go "
                                    "unreported; give it \"when: windowShown\""));
    });
    return testLogHandler != nullptr;
}

void finish()
{
    // The checks of the last file come at the next turn of the event loop.
    QCoreApplication::processEvents();
    delete testResult;
    testResult = nullptr;
    delete resultEngine;
    resultEngine = nullptr;
}

void expect(const QRegularExpression& pattern)
{
    QMutexLocker lock(&topMutex());
    Expected& e = expected();
    const QByteArray function = currentText(QTest::currentTestFunction());
    const QByteArray dataTag = currentText(QTest::currentDataTag());
    if (e.function != function || e.dataTag != dataTag)
        e = Expected{function, dataTag, {}};
    e.patterns.append(pattern);
}

void addStray(const QString& message)
{
    QMutexLocker lock(&strayMutex());
    strays().append(message);
}

QStringList strayMessages()
{
    QMutexLocker lock(&strayMutex());
    return strays();
}

} // namespace qmlwarnings
