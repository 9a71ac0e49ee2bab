#pragma once

// A chart page in miniature for the chart model tests: a QML scene with one
// or more ChartModels, each given a ChartView, inside an offscreen window
// drawn by Qt Quick's software renderer. The tests read model state, never
// pixels.

#include "charts/ChartAxis.h"
#include "charts/ChartModel.h"
#include "charts/ChartPlot.h"
#include "session/TelemetrySeries.h"
#include "tests/charts/QmlErrors.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

class ChartScene
{
public:
    // A scene whose root item holds what `body` declares; QtQuick, QtCharts
    // and the program's module are imported.
    explicit ChartScene(const QByteArray& body)
    {
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(640, 480);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport QtCharts\nimport Oscillarium\nItem {\n width: 640; height: 480\n" +
                              body + "\n}\n",
                          QUrl(QStringLiteral("qrc:/inline/ChartScene.qml")));
        m_errors = qmlErrorsOf(component);
        m_root.reset(qobject_cast<QQuickItem*>(component.create()));
        m_errors += qmlErrorsOf(component);
        if (m_root)
            m_root->setParentItem(m_window->contentItem());
    }
    ~ChartScene()
    {
        // The models let go of their chart before the views go.
        m_root.reset();
    }

    bool ok() const { return m_root != nullptr; }
    QString errors() const { return m_errors; }
    template <typename T>
    T* find(const char* name) const
    {
        return m_root->findChild<T*>(QString::fromLatin1(name));
    }
    QObject* item(const char* name) const { return m_root->findChild<QObject*>(QString::fromLatin1(name)); }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
    QString m_errors;
};

// A series of the given points, started at 1970-01-01 unless told.
inline std::unique_ptr<TelemetrySeries> makeSeries(const QList<QPointF>& points)
{
    auto series = std::make_unique<TelemetrySeries>(nullptr, 1, QStringLiteral("s"), kest::Unit(), points);
    series->setStartDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    return series;
}
