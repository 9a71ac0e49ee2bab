// The QML module layout: `import Oscillarium` works with the import path
// "qrc:/", and module documents live at fixed URLs that are also module types.

#include "app/Application.h"
#include "app/ModuleSingleton.h"

#include <QFile>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)
Q_IMPORT_QML_PLUGIN(OscFixturePlugin)

namespace {

QString errorsOf(const QQmlComponent& c)
{
    QString text;
    for (const QQmlError& e : c.errors())
        text += e.toString() + QLatin1Char('\n');
    return text;
}

std::unique_ptr<QObject> create(QQmlComponent& c)
{
    std::unique_ptr<QObject> o(c.create());
    EXPECT_TRUE(o) << "status " << int(c.status()) << " " << errorsOf(c).toStdString();
    return o;
}

TEST(QmlModule, ProgramModuleResolvesDocumentsFromTheResourceRoot)
{
    QFile qmldir(QStringLiteral(":/Oscillarium/qmldir"));
    ASSERT_TRUE(qmldir.open(QIODevice::ReadOnly));
    const QByteArray text = qmldir.readAll();
    EXPECT_TRUE(text.contains("module Oscillarium\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nprefer :/\n")) << text.constData();
}

TEST(QmlModule, ImportsTheProgramModule)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent c(&engine);
    c.setData("import QtQml\nimport Oscillarium\nQtObject { property real unit: Theme.em(2); "
              "property DateConverter converter: DateConverter {} }",
              QUrl(QStringLiteral("qrc:/inline/ImportsTheProgramModule.qml")));
    auto o = create(c);
    ASSERT_TRUE(o);
    EXPECT_GT(o->property("unit").toDouble(), 0.0);
    EXPECT_NE(o->property("converter").value<QObject*>(), nullptr);
}

TEST(QmlModule, DocumentsLoadFromTheirFixedUrlsAsTheModuleTypes)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));

    QQmlComponent byUrl(&engine, QUrl(QStringLiteral("qrc:/tests/app/fixture/pages/FixturePage.qml")));
    auto page = create(byUrl);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("kind").toString(), QStringLiteral("page"));
    auto* panel = page->property("panel").value<QObject*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->property("kind").toString(), QStringLiteral("panel"));

    // The module type and the document at the fixed URL are one type.
    QQmlComponent byType(&engine);
    byType.setData("import OscFixture\nFixturePage {}", QUrl(QStringLiteral("qrc:/inline/ByType.qml")));
    auto typed = create(byType);
    ASSERT_TRUE(typed);
    // The inline document derives from the module type: its base is the
    // type compiled from the fixed URL, not a second copy of the file.
    ASSERT_NE(typed->metaObject()->superClass(), nullptr);
    EXPECT_STREQ(typed->metaObject()->superClass()->className(), page->metaObject()->className());
    EXPECT_EQ(typed->property("kind").toString(), QStringLiteral("page"));

    QQmlComponent panelByUrl(&engine, QUrl(QStringLiteral("qrc:/tests/app/fixture/FixturePanel.qml")));
    auto panel2 = create(panelByUrl);
    ASSERT_TRUE(panel2);
    EXPECT_STREQ(panel2->metaObject()->className(), panel->metaObject()->className());
    EXPECT_EQ(panel2->property("kind").toString(), QStringLiteral("panel"));
}

// The task manager, from the library below the application, is a module
// type that QML may use but not create.
TEST(QmlModule, TheTaskManagerIsAnUncreatableModuleType)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent typed(&engine);
    typed.setData("import QtQml\nimport Oscillarium\nQtObject { property TaskManager manager: null }",
                  QUrl(QStringLiteral("qrc:/inline/TaskManagerType.qml")));
    auto o = create(typed);
    EXPECT_TRUE(o);
    QQmlComponent made(&engine);
    made.setData("import QtQml\nimport Oscillarium\nQtObject { property var manager: TaskManager {} }",
                 QUrl(QStringLiteral("qrc:/inline/TaskManagerMade.qml")));
    std::unique_ptr<QObject> none(made.create());
    EXPECT_FALSE(none);
    EXPECT_TRUE(errorsOf(made).contains(QStringLiteral("Cannot be created by QML"))) << errorsOf(made).toStdString();
}

// The raw terminal's history, from the session library, is made by the
// terminal view itself and bound by its property names.
TEST(QmlModule, TheTerminalLogModelIsACreatableModuleType)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent c(&engine);
    c.setData("import QtQml\nimport Oscillarium\nQtObject {\n"
              "  property TerminalLogModel log: TerminalLogModel { lineWidth: 40; displayMode: 5 }\n"
              "  property int row: log.indexOfTimestamp(new Date())\n"
              "  property var session: log.session\n}",
              QUrl(QStringLiteral("qrc:/inline/TerminalLogModel.qml")));
    auto o = create(c);
    ASSERT_TRUE(o);
    auto* log = o->property("log").value<QObject*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->property("lineWidth").toInt(), 40);
    EXPECT_EQ(log->property("displayMode").toInt(), 0); // 5 is no mode
    EXPECT_EQ(o->property("row").toInt(), 0);
    EXPECT_TRUE(o->property("session").isNull() || o->property("session").value<QObject*>() == nullptr);
}

// The module singleton Oscillarium: the application object with its
// documentation index and print manager, fixed for the run.
TEST(QmlModule, SingletonOscillariumHandsOutTheApplicationsServices)
{
    const std::unique_ptr<Application> app(Application::instance());
    app->createPageServices();
    ASSERT_NE(app->docManager(), nullptr);
    ASSERT_NE(app->printManager(), nullptr);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine);
        c.setData("import QtQml\nimport Oscillarium\nQtObject { property QtObject app: Oscillarium.app; "
                  "property QtObject docManager: Oscillarium.docManager; "
                  "property QtObject printManager: Oscillarium.printManager }",
                  QUrl(QStringLiteral("qrc:/inline/Singleton.qml")));
        auto o = create(c);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->property("app").value<QObject*>(), app.get());
        EXPECT_EQ(o->property("docManager").value<QObject*>(), app->docManager());
        EXPECT_EQ(o->property("printManager").value<QObject*>(), app->printManager());
    }
    const QMetaObject& meta = ModuleSingleton::staticMetaObject;
    for (const char* name : {"app", "docManager", "printManager"}) {
        const int index = meta.indexOfProperty(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(meta.property(index).isConstant()) << name;
        EXPECT_FALSE(meta.property(index).isWritable()) << name;
    }
}

} // namespace
