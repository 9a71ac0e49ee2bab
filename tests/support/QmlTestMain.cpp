// Qt Quick Test runner: runs the tst_*.qml files named by "-input" against
// the modules "Oscillarium" and "OscillariumTest". The stock runner makes a
// QGuiApplication; pages with charts and native menus need a QApplication,
// so it is made here first.
//
// Without options the application object exists with just the services that
// pages reach through the module singleton "Oscillarium". With "-staged" the
// application starts as the program starts it, in a home and a program
// folder of the run's own (StagedProgram.h). Either way every warning or
// error message fails the run, naming the message (QmlWarnings.h).

#include "app/Application.h"
#include "platform/NumberFormat.h"
#include "tests/support/CompiledQml.h"
#include "tests/support/QmlWarnings.h"
#include "tests/support/StagedProgram.h"
#include "tests/support/TestHelper.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)
Q_IMPORT_QML_PLUGIN(OscillariumTestPlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT

public:
    bool logWatched = true;

    // Qt stops its animation driver while only pauses run (a scroll bar
    // waits so before it fades) and warns when, in the same turn, the last
    // other animation ends and it stops the driver again. The teardown
    // keeps one endless animation of its own running from the tests' end
    // until every window has gone, so that the driver runs throughout, and
    // then lets that animation's stop settle.
    void keepAnimationsRunning()
    {
        m_teardownAnimation.setStartValue(0);
        m_teardownAnimation.setEndValue(1);
        m_teardownAnimation.setDuration(1000);
        m_teardownAnimation.setLoopCount(-1);
        m_teardownAnimation.start();
    }
    void settleAnimations()
    {
        m_teardownAnimation.stop();
        // The stop reaches the driver through queued calls.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The modules' qmldir files lie at qrc:/<module>/qmldir.
        engine->addImportPath(QStringLiteral("qrc:/"));
        logWatched = qmlwarnings::watchTestLog(engine) && logWatched;
        // A file's tests have quit: what is still being made in the
        // background (a tab's page or console) is finished before the engine
        // goes, which would otherwise warn about it and fail the run.
        QObject::connect(engine, &QQmlEngine::quit, engine, [this, engine] {
            keepAnimationsRunning();
            TestHelper::incubateAll(engine, 10000);
        });
    }

private:
    QVariantAnimation m_teardownAnimation;
};

// Takes the option out of the arguments Qt Quick Test reads; true when it
// was there.
bool takeOption(int& argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

// The staged program runs in its own folder: a relative "-input" is made
// absolute first. The texts live as long as main.
void makeInputAbsolute(int argc, char** argv, QList<QByteArray>& storage)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-input") == 0) {
            storage.append(QFile::encodeName(QFileInfo(QFile::decodeName(argv[i + 1])).absoluteFilePath()));
            argv[i + 1] = storage.last().data();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool staged = takeOption(argc, argv, "-staged");
    QList<QByteArray> absoluteInputs;
    if (staged)
        makeInputAbsolute(argc, argv, absoluteInputs);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const QString refusal = compiledqml::refusal(); !refusal.isEmpty()) {
        std::fprintf(stderr, "FAIL!  : %s\n", qPrintable(refusal));
        return 1;
    }
    // Messages before the log opens go to standard error.
    qmlwarnings::install(nullptr);
    std::optional<StagedProgram> stage;
    if (staged)
        stage.emplace();

    QApplication app(argc, argv);
    platform::useCNumberFormat();
    std::unique_ptr<Application> bare;
    if (stage) {
        if (!stage->start()) {
            std::fprintf(stderr, "FAIL!  : the staged program did not start: %s\n", qPrintable(stage->errorString()));
            stage->finish();
            return 1;
        }
    } else {
        bare.reset(Application::instance());
        bare->createPageServices();
    }

    Setup setup;
    int failures = quick_test_main_with_setup(argc, argv, "oscillarium", nullptr, &setup);
    // The image cache lets go of its images only when the test window goes,
    // after that window's last frame; their textures wait for the next frame
    // on the shared render context to be freed. One frame of a window of our
    // own frees them, so that the leak check sees nothing of Qt's left over.
    {
        QQuickWindow flush;
        flush.grabWindow();
    }
    setup.settleAnimations();
    qmlwarnings::finish();
    if (stage)
        stage->finish();
    bare.reset();

    if (!setup.logWatched) {
        std::fprintf(stderr, "FAIL!  : warnings were not watched in every test file\n");
        ++failures;
    }
    const QStringList strays = qmlwarnings::strayMessages();
    for (const QString& message : strays)
        std::fprintf(stderr, "FAIL!  : outside the test functions: %s\n", qPrintable(message));
    return failures + int(strays.size());
}

#include "QmlTestMain.moc"
