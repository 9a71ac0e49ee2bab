#pragma once

// The Lua value type `DataSeries`: (x, y) points a script computes itself,
// with a name, units, axis titles and a start date, which Session:plot shows
// on a chart as a free-standing TelemetrySeries. A plotted DataSeries stays
// live: what is appended and the titles set later reach every series made
// from it through the notifier, by queued connections.
//
// A DataSeries and its notifier belong to the thread that runs the script;
// the series made from it belong to the GUI thread.

#include "core/units/Unit.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <lua.hpp>

#include <memory>
#include <string>

class TelemetrySeries;

// The change notifications of a DataSeries, emitted on the script's thread.
class LuaDataSeriesNotifier : public QObject
{
    Q_OBJECT

signals:
    void appendAll(QList<QPointF> points);
    void appendOne(QPointF point);
    // Never emitted: the start date cannot change after construction.
    void setStartDate(QDateTime start);
    void setTitleX(QString title);
    void setTitleY(QString title);
};

class LuaDataSeries
{
public:
    static constexpr const char* kTypeName = "LuaDataSeries";

    // The defaults: no name, start date 0, no titles, no units, no points.
    LuaDataSeries();
    // Filled from the table at index (see the constructor forms in the
    // .cpp); anything but a table gives the defaults. A coordinate that is
    // not a number throws the binding's argument error of argument arg. A
    // body only: it may run a script's metamethods in protected calls.
    LuaDataSeries(lua_State* L, int index, int arg);
    // Releases the notifier with deleteLater, on the thread it belongs to.
    ~LuaDataSeries();
    LuaDataSeries(const LuaDataSeries&) = delete;
    LuaDataSeries& operator=(const LuaDataSeries&) = delete;

    const std::string& name() const { return m_name; }
    qint64 startDate() const { return m_startDate; }
    const std::string& titleX() const { return m_titleX; }
    const std::string& titleY() const { return m_titleY; }
    const kest::Unit& units() const { return m_units; }
    const QList<QPointF>& points() const { return m_points; }
    qsizetype pointCount() const { return m_points.size(); }
    LuaDataSeriesNotifier* notifier() const { return m_notifier.get(); }

    // Appends the points and emits appendAll once with them (also none).
    void append(const QList<QPointF>& points);
    // Appends one point and emits appendOne.
    void appendPoint(const QPointF& point);
    // A different title is stored and announced; the same one is ignored.
    void setTitleX(const std::string& title);
    void setTitleY(const std::string& title);

    // A new series without parent, which the caller owns: id 0, the name,
    // units and a copy of the points, the titles, the start date (seconds
    // after the epoch, UTC), and queued connections from the notifier that
    // keep it following this DataSeries. For the GUI thread.
    static TelemetrySeries* toTelemetrySeries(const LuaDataSeries& series);

private:
    struct ReleaseLater {
        void operator()(QObject* object) const;
    };

    std::string m_name;
    qint64 m_startDate = 0;
    std::string m_titleX;
    std::string m_titleY;
    kest::Unit m_units;
    QList<QPointF> m_points;
    std::unique_ptr<LuaDataSeriesNotifier, ReleaseLater> m_notifier;
};

// Registers the userdata type and sets the global `DataSeries`, the
// constructor table with its field points_mt. A lua_CFunction of plain API
// calls: run it with lua_pcall, as every setup step.
int registerDataSeries(lua_State* L);
