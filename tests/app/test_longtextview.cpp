// Text areas draw only their view while their text is long, however the
// text came: set whole, or inserted as a paste or typing inserts it.

#include "app/LongTextView.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

std::unique_ptr<QQuickItem> textArea(QQmlEngine& engine, bool attached)
{
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Oscillarium\nTextArea {") +
                          (attached ? "LongTextView.enabled: true" : "") + "}",
                      QUrl(QStringLiteral("qrc:/inline/LongTextArea.qml")));
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    EXPECT_NE(item, nullptr) << component.errorString().toStdString();
    return item;
}

bool drawsOnlyItsView(const QQuickItem& item) { return item.flags().testFlag(QQuickItem::ItemObservesViewport); }

void insert(QQuickItem& item, int length)
{
    QMetaObject::invokeMethod(&item, "insert", Q_ARG(int, 0), Q_ARG(QString, QString(length, QLatin1Char('a'))));
}

TEST(LongTextView, AnAreaDrawsOnlyItsViewWhileItsTextIsLong)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const std::unique_ptr<QQuickItem> area = textArea(engine, true);
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(drawsOnlyItsView(*area));
    // Inserted, as pasted: short, then long.
    insert(*area, LongTextView::kLongText);
    EXPECT_FALSE(drawsOnlyItsView(*area));
    insert(*area, 1);
    EXPECT_TRUE(drawsOnlyItsView(*area));
    QMetaObject::invokeMethod(area.get(), "remove", Q_ARG(int, 0), Q_ARG(int, 5000));
    EXPECT_FALSE(drawsOnlyItsView(*area));
    // Set whole.
    area->setProperty("text", QString(LongTextView::kLongText + 1, QLatin1Char('b')));
    EXPECT_TRUE(drawsOnlyItsView(*area));
    area->setProperty("text", QString());
    EXPECT_FALSE(drawsOnlyItsView(*area));
}

// What it makes up for: without it, Qt Quick looks at the length of a text
// set whole only.
TEST(LongTextView, WithoutItAnInsertedTextIsDrawnWhole)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const std::unique_ptr<QQuickItem> area = textArea(engine, false);
    ASSERT_NE(area, nullptr);
    insert(*area, 2 * LongTextView::kLongText);
    EXPECT_FALSE(drawsOnlyItsView(*area));
    area->setProperty("text", QString(2 * LongTextView::kLongText, QLatin1Char('b')));
    EXPECT_TRUE(drawsOnlyItsView(*area));
}

} // namespace
