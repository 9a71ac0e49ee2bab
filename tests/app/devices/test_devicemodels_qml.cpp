// The device models as the pages create them: QML elements over the
// Application's device database.

#include "app/Application.h"
#include "app/devices/ConnectModesModel.h"
#include "app/devices/DeviceToolList.h"
#include "tagdb/TagDB.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

std::unique_ptr<QObject> make(QQmlEngine& engine, const QByteArray& body, QString* errors = nullptr)
{
    QQmlComponent c(&engine);
    c.setData("import QtQml\nimport Oscillarium\nQtObject {\n" + body + "\n}\n",
              QUrl(QStringLiteral("qrc:/inline/DeviceModels.qml")));
    std::unique_ptr<QObject> o(c.create());
    if (errors)
        *errors = c.errorString();
    return o;
}

TEST(DeviceModelsInQml, ElementsReadTheApplicationsDatabase)
{
    // The program deletes its Application on the way out; so does this test,
    // after the engine and the elements that read its database.
    struct DropApplication {
        ~DropApplication() { delete Application::instance(); }
    } dropApplication;
    TagDB& database = Application::instance()->tagDB();
    EXPECT_TRUE(database.loadFile("", OSC_DEVICEMODELS_DIR "/db/connectmodes.tdb").size() == 0);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QString errors;
    auto o = make(engine,
                  "property ConnectModesModel modes: ConnectModesModel {}\n"
                  "property int defaultHint: modes.DefaultHint\n"
                  "property int rows: modes.rowCount()\n"
                  "property string terminalText: modes.getMode(modes.findRowByHint(16)).text\n"
                  "property var baudList: modes.getMode(modes.findRowByHint(16)).baudList\n"
                  "property DeviceCapability capability: DeviceCapability { name: \"access\"; defaultValue: 3 }\n"
                  "property var capabilityValue: capability.value\n"
                  "property DeviceToolList tools: DeviceToolList { context: \"tools\" }\n"
                  "property int toolRows: tools.rowCount()\n",
                  &errors);
    ASSERT_TRUE(o) << errors.toStdString();
    EXPECT_EQ(o->property("rows").toInt(), 7);
    EXPECT_EQ(o->property("defaultHint").toInt(), 32);
    EXPECT_EQ(o->property("terminalText").toString(), QStringLiteral("Serial terminal"));
    EXPECT_EQ(o->property("baudList").toList(), QVariantList({9600, 19200, 115200}));
    EXPECT_EQ(o->property("capabilityValue"), QVariant(3)) << "no device: the default";
    EXPECT_EQ(o->property("toolRows").toInt(), 0) << "no session: no tools";
}

TEST(DeviceModelsInQml, AModeCannotBeCreated)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QString errors;
    auto o = make(engine, "property var mode: ConnectMode {}", &errors);
    EXPECT_FALSE(o);
    EXPECT_TRUE(errors.contains(QStringLiteral("Cannot be created by QML"))) << errors.toStdString();
}

} // namespace
