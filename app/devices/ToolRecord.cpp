#include "app/devices/ToolRecord.h"

#include "qtvalue/QtValue.h"

#include <algorithm>

namespace {

// Priorities without an explicit value follow every tool that has one below
// this, in the order of their items.
constexpr int kImplicitPriorityBase = 1000000;

QString itemText(const kest::Value& item, const char* key)
{
    return QtValue::toString(item.get(kest::Value::fromStatic(key)));
}

} // namespace

bool ToolRecord::showsSameAs(const ToolRecord& other) const
{
    return text == other.text && tooltip == other.tooltip && icon == other.icon && qml == other.qml &&
           script == other.script && enabled == other.enabled;
}

ToolRecords makeToolRecords(const kest::Value& items, bool connected)
{
    ToolRecords records;
    if (!items.isList())
        return records;
    const int count = items.size();
    for (int position = 1; position <= count; ++position) {
        const kest::Value item = items.at(position);
        if (!item.isMap())
            continue;
        ToolRecord record;
        const QByteArray positionText = QByteArray::number(position);
        record.id = QtValue::toByteArray(item.get(kest::Value::fromStatic("id")), positionText);
        record.text = itemText(item, "text");
        record.tooltip = itemText(item, "tooltip");
        record.icon = itemText(item, "icon");
        record.qml = itemText(item, "qml");
        record.script = itemText(item, "script");
        record.requiresConnection =
            kest::Value::compare(item.get(kest::Value::fromStatic("connected")), kest::Value(true)) == 0;
        record.enabled = !record.requiresConnection || connected;
        record.priority = item.get(kest::Value::fromStatic("priority")).toInt(kImplicitPriorityBase + position);
        records.append(std::move(record));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const ToolRecord& a, const ToolRecord& b) { return a.priority < b.priority; });
    return records;
}

void syncToolRows(ToolRecords& rows, const ToolRecords& fresh, ToolRowObserver& observer)
{
    // Per shown row: the position of its record in fresh, and whether a
    // shown field changed. They travel with their rows through the moves.
    QList<qsizetype> target;
    QList<bool> changed;
    QList<bool> claimed(fresh.size(), false);

    // 1. Match, remove, update in place.
    for (qsizetype r = 0; r < rows.size();) {
        qsizetype match = -1;
        for (qsizetype k = 0; k < fresh.size(); ++k) {
            if (!claimed.at(k) && fresh.at(k).id == rows.at(r).id) {
                match = k;
                break;
            }
        }
        if (match < 0) {
            observer.beginRemoveRow(int(r));
            rows.removeAt(r);
            observer.endRemoveRow();
            continue; // the next row now sits at r
        }
        claimed[match] = true;
        target.append(match);
        changed.append(!rows.at(r).showsSameAs(fresh.at(match)));
        rows[r] = fresh.at(match);
        ++r;
    }

    // 2. Put the kept rows into the records' order. The records are sorted
    // by priority, so this is the priority order; among equal priorities it
    // is the records' order too, which the current row chosen from the
    // records relies on.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        if (target.at(r - 1) <= target.at(r))
            continue;
        qsizetype to = 0;
        while (target.at(to) < target.at(r))
            ++to;
        observer.beginMoveRow(int(r), int(to));
        rows.move(r, to);
        target.move(r, to);
        changed.move(r, to);
        observer.endMoveRow();
    }

    // 3. Report the rows whose shown fields changed.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (changed.at(r))
            observer.rowChanged(int(r));
    }

    // 4. Insert the records that no row matched. Rows 0..k-1 are fresh's
    // first k records at every step, so each goes in at its own position.
    for (qsizetype k = 0; k < fresh.size(); ++k) {
        if (claimed.at(k))
            continue;
        observer.beginInsertRow(int(k));
        rows.insert(k, fresh.at(k));
        observer.endInsertRow();
    }
}
