// The Tarn event-log tool, offscreen on a session of its own, with the
// session's event log set to 1000 lines and to 100 000 lines (about 60 KB
// and 6 MB): the time from the variable's change to the next drawn frame,
// and the time of a one-page scroll followed by its frame. The long log may
// cost no more than its length says for the refresh, and about what the
// short one costs for a scroll.
#include "BenchQtSupport.h"
#include "BenchRatio.h"
#include "qtvalue/QtValue.h"
#include "session/Session.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

namespace {

const char kScene[] = R"(
import QtQuick
import Oscillarium
TarnLogTool { width: 900; height: 600; activeTool: true }
)";

// A log of that many entries, about 60 characters each.
QString logText(int lines)
{
    QString text;
    text.reserve(lines * 62);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("%1 %2:%3:%4 Event %5: oscillator lock state changed\n")
                    .arg(60000 + i / 86400)
                    .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i, 6, 10, QLatin1Char('0'));
    return text;
}

// The tool in a window of its own over a session without a device: its
// tasks start nothing, the variable is set here.
class LogRig
{
public:
    LogRig() : m_app(oscbench::qtGuiApp()), m_session(std::make_unique<Session>(1))
    {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData(kScene, QUrl::fromLocalFile(oscbench::scratchDir().filePath(QStringLiteral("log.qml"))));
        m_tool.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(m_session.get())}})));
        if (!m_tool) {
            std::fprintf(stderr, "event log: %s\n", qPrintable(component.errorString()));
            return;
        }
        m_window.resize(900, 600);
        m_tool->setParentItem(m_window.contentItem());
        m_window.show();
        m_view = m_tool->findChild<QQuickItem*>(QStringLiteral("flickableViewer"));
        frame();
    }

    bool isValid() const { return m_view != nullptr; }

    void setLog(const QString& text)
    {
        m_session->vars()->setValue(QStringLiteral("device.eventLog"), QtValue::fromString(text));
    }

    // One page down, or back to the top at the end.
    void scrollPage()
    {
        const qreal page = m_view->height();
        const qreal end = m_view->property("contentHeight").toReal() - page;
        qreal y = m_view->property("contentY").toReal() + page;
        if (y > end)
            y = 0;
        m_view->setProperty("contentY", y);
    }

    qreal contentHeight() const { return m_view->property("contentHeight").toReal(); }

    // Asks for a frame and waits until it has been drawn.
    void frame() { oscbench::drawFrame(m_window, 30000); }

private:
    QApplication& m_app;
    std::unique_ptr<Session> m_session;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_tool;
    QQuickItem* m_view = nullptr;
};

// From the variable's change to the frame that shows it; every other
// iteration empties the log again, untimed.
void BM_EventLogRefresh(benchmark::State& state)
{
    LogRig rig;
    if (!rig.isValid()) {
        state.SkipWithError("the tool did not load");
        return;
    }
    const QString text = logText(int(state.range(0)));
    for (auto _ : state) {
        rig.setLog(text);
        rig.frame();
        state.PauseTiming();
        rig.setLog(QString());
        rig.frame();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_EventLogRefresh)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One page further down the log, and its frame.
void BM_EventLogScrollPage(benchmark::State& state)
{
    LogRig rig;
    if (!rig.isValid()) {
        state.SkipWithError("the tool did not load");
        return;
    }
    rig.setLog(logText(int(state.range(0))));
    rig.frame();
    for (auto _ : state) {
        rig.scrollPage();
        rig.frame();
    }
    state.counters["contentHeight"] = rig.contentHeight();
}
BENCHMARK(BM_EventLogScrollPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_EventLogRefresh/100000", "BM_EventLogRefresh/1000", 120.0);
OSC_BENCH_RATIO("BM_EventLogScrollPage/100000", "BM_EventLogScrollPage/1000", 2.0);

} // namespace
