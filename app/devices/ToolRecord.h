#pragma once

// The rows of a device tool list (tools, status items, quick commands,
// overview columns, terminal buttons) as plain records, how they are read
// from their description items, and how a list of shown rows is brought to a
// new list of records one reported step at a time. Kept apart from the model
// so that the row bookkeeping can be checked on its own.

#include "core/value/Value.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ToolRecord {
    QByteArray id;                   // "id", else the item's 1-based position
    QString text;                    // "text"
    QString tooltip;                 // "tooltip"
    QString icon;                    // "icon"
    QString qml;                     // "qml": a panel path the views resolve
    QString script;                  // "script": what a button runs
    bool enabled = true;             // no connection needed, or the device is connected
    bool requiresConnection = false; // "connected" is the boolean true
    int priority = 0;                // "priority", else 1000000 plus the position

    // The fields a view shows: a kept row whose shown fields differ is
    // reported as changed.
    bool showsSameAs(const ToolRecord& other) const;
};

using ToolRecords = QList<ToolRecord>;

// One record per item of the list that is a map, in ascending priority
// (equal priorities keep the items' order). Positions count from 1 over all
// items, maps or not. connected tells whether the device is connected, for
// the records that need a connection. Anything but a list gives no records.
ToolRecords makeToolRecords(const kest::Value& items, bool connected);

// Receives the row changes of syncToolRows. Each begin call comes before the
// rows change and its end call after, as a list model reports them.
class ToolRowObserver
{
public:
    virtual ~ToolRowObserver() = default;
    virtual void beginRemoveRow(int row) = 0;
    virtual void endRemoveRow() = 0;
    // Moves are always upwards: to < from; `to` is the row's new position.
    virtual void beginMoveRow(int from, int to) = 0;
    virtual void endMoveRow() = 0;
    // The row's shown fields changed (reported after all removals and moves).
    virtual void rowChanged(int row) = 0;
    virtual void beginInsertRow(int row) = 0;
    virtual void endInsertRow() = 0;
};

// Brings rows to fresh (already in priority order) without a reset, so that
// views keep the delegates of the rows that stay:
//  1. rows are matched to fresh records by id, the n-th row of an id to the
//     n-th record of that id; an unmatched row is removed, a matched one
//     takes every field of its record (noted as changed when a shown field
//     differs);
//  2. the kept rows are put into the records' order by upward moves;
//  3. the changed rows are reported;
//  4. the records no row matched are inserted at their places.
// Afterwards rows equals fresh.
void syncToolRows(ToolRecords& rows, const ToolRecords& fresh, ToolRowObserver& observer);
