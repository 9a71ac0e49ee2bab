#pragma once
// What the notes benchmarks share: notes of a given size as they grow in
// use or as a log is pasted, and a window with one QML scene made with a
// session whose telemetry holds the notes.

#include "session/Session.h"
#include "session/Telemetry.h"

#include <QByteArray>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace notesbench {

// Notes of about `kib` KiB as they grow in use: a pasted log (one paragraph
// of many lines) of a quarter of the size, then sections of a heading, a
// paragraph, a list and a table. (A single list or table of thousands of
// rows still grows with its square: Qt's text document numbers each list
// item and places each table row by searching the ones before it.)
inline QString notesOf(int kib)
{
    const int size = kib * 1024;
    QString notes = QStringLiteral("# Session notes\n\nMeasured against the house reference, **warm** start.\n\n");
    int line = 0;
    while (notes.size() < size / 4)
        notes += QStringLiteral("2026-12-14 10:%1 offset %2 ns, lock ok\n").arg(line % 60).arg(line), ++line;
    while (notes.size() < size) {
        notes +=
            QStringLiteral("\n## Run %1\n\nHoldover after a *warm* start, see the [log](https://example.com/%1).\n\n")
                .arg(line);
        for (int item = 0; item < 30; ++item)
            notes += QStringLiteral("- step %1: checked the offset at %2 s\n").arg(item).arg(item * 7);
        notes += QStringLiteral("\n| Tau | ADEV |\n|---|---|\n");
        for (int row = 0; row < 20; ++row)
            notes += QStringLiteral("| %1 s | %2e-12 |\n").arg(row + 1).arg(row % 9 + 1);
        ++line;
    }
    return notes;
}

// About `kib` KiB of a device's log lines, as pasted: Markdown reads them
// as one paragraph.
inline QString pastedLogOf(int kib)
{
    QString notes;
    for (int line = 0; notes.size() < kib * 1024; ++line)
        notes +=
            QStringLiteral("2026-12-14 10:%1:%2 offset %3 ns, lock ok\n").arg(line / 60 % 60).arg(line % 60).arg(line);
    return notes;
}

// About `kib` KiB of short paragraphs separated by blank lines, as notes
// kept one remark at a time: some ten thousand of them in a megabyte.
inline QString shortParagraphsOf(int kib)
{
    QString notes;
    for (int paragraph = 0; notes.size() < kib * 1024; ++paragraph)
        notes += QStringLiteral("Checked the unit %1 against the house reference: offset %2 ns, lock held.\n\n")
                     .arg(paragraph)
                     .arg(paragraph % 97);
    return notes;
}

// A window with one QML scene on it, made from `source` with a session
// (the scene's required properties `session` and `activeTool`). The
// application object must exist.
class Rig
{
public:
    explicit Rig(const QByteArray& source, const QUrl& url) : m_session(std::make_unique<Session>(1))
    {
        m_session->setTelemetry(new Telemetry);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData(source, url);
        m_scene.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("session"), QVariant::fromValue(m_session.get())},
                                                   {QStringLiteral("activeTool"), true}})));
        if (!m_scene) {
            std::fprintf(stderr, "notes: %s\n", qPrintable(component.errorString()));
            return;
        }
        m_window.resize(1000, 700);
        m_scene->setParentItem(m_window.contentItem());
        m_scene->setSize(m_window.size());
        m_window.show();
        frame();
    }

    bool isValid() const { return m_scene != nullptr; }
    QQuickItem* scene() const { return m_scene.get(); }
    Session* session() const { return m_session.get(); }

    // Asks for a frame and waits until it has been drawn.
    void frame()
    {
        QEventLoop loop;
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        m_window.update();
        loop.exec();
    }

private:
    std::unique_ptr<Session> m_session;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_scene;
};

} // namespace notesbench
