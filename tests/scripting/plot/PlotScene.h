#pragma once

// A session as the chart tool shows it: its QML scene holds the mailboxes
// tagged "chart" and "chartr" fed by the session's Lua gateway, and a
// variable element for the session variable "speed". Tasks run through the
// session's gateway (SessionState), or in a prepared state that adds the
// program's plot modules and a maker of hand-built series snapshots.

#include "../state/StateFixture.h"

#include "charts/DataMailbox.h"

#include <QQmlEngine>

#include <memory>
#include <string>

class PlotScene : public SessionState
{
protected:
    PlotScene();
    ~PlotScene() override;

    // Runs code in a prepared state of the session with the modules vector,
    // DataSeries and Session, and the global snapshot(sid, id, serial) that
    // makes a table with the fields of a series snapshot (telemetry: a light
    // userdata carrying the serial). Its result.
    kest::Value runWithSnapshots(const std::string& code);

    // Deletes what was scheduled for deletion.
    static void flushDeletes();

    QQmlEngine engine;
    std::unique_ptr<QObject> scene;
    DataMailbox* chart = nullptr;
    DataMailbox* chartr = nullptr;
    QObject* speed = nullptr; // the SessionVar of "speed"
};

// The points of a series as text: "(x,y) (x,y)".
std::string pointsText(const QList<QPointF>& points);

// The first line of an error value's message (its traceback follows);
// "" for any other value.
std::string errorOf(const kest::Value& value);
