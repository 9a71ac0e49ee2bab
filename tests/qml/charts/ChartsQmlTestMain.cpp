// Qt Quick Test runner of the chart view tests: the program's module, a
// QApplication (Qt Charts needs one) and the singleton ChartTestData of the
// module "OscillariumChartsTest", which makes the series the scenes show.

#include "app/Application.h"
#include "tests/qml/charts/ChartTestData.h"

#include <QApplication>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The module's qmldir lies at qrc:/Oscillarium/qmldir.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::unique_ptr<Application> application(Application::instance());
    application->createPageServices();
    qmlRegisterSingletonType<ChartTestData>("OscillariumChartsTest", 1, 0, "ChartTestData",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new ChartTestData; });
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "charts", nullptr, &setup);
}

#include "ChartsQmlTestMain.moc"
