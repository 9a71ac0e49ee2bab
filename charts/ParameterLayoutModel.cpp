/*
 * Keeps two group lists: m_layout, the whole layout from settings, a pack default or a file, and
 * m_shown, the groups that hold at least one of the telemetry's parameters, which are this model's
 * rows. A layout group's link is its row in m_shown, and a shown group's link is its index in
 * m_layout; -1 means no row. Parameters come through parameterAdded or replayParameters, and each
 * goes to every group listing it, or else to the first group whose glob matches. After a change,
 * save writes the layout under both the serial and the type keys unless preferences are off or a
 * file layout is loaded.
 */
#include "charts/ParameterLayoutModel.h"

#include "charts/DeviceRecord.h"
#include "charts/LayoutStorage.h"
#include "charts/ParameterGroupModel.h"
#include "core/value/Wildcard.h"
#include "qtvalue/QtValue.h"
#include "session/TelemetryParameter.h"

namespace {

// Where the item goes in a target list kept in the order of a reference
// list: before the first entry that comes later in the reference.
int orderedPosition(const QString& item, const QStringList& target, const QStringList& reference)
{
    // An item missing from the reference has rank -1. Example: reference [a,b,c], target [a,c],
    // item b gives rank 1; a has 0 and c has 2 > 1, so b goes at 1.
    const int rank = layoutStorage::positionIgnoringCase(reference, item);
    for (int i = 0; i < target.size(); ++i) {
        if (layoutStorage::positionIgnoringCase(reference, target.at(i)) > rank)
            return i;
    }
    return int(target.size());
}

bool globMatches(const QString& glob, const QString& name)
{
    const QByteArray pattern = glob.toUtf8();
    const QByteArray text = name.toUtf8();
    // The glob is matched on UTF-8 bytes.
    return kest::wildcardMatch(pattern.constData(), size_t(pattern.size()), text.constData(), size_t(text.size()));
}

QString entryText(const kest::Value& map, const char* key)
{
    const kest::Value entry = map.get(kest::Value::fromStatic(key));
    // A missing or non-string entry gives an empty text.
    return entry.isString() ? QtValue::toString(entry) : QString();
}

// Only letters, digits and "_": other serials are not read back.
bool isPlainSerial(const QString& serial)
{
    // An empty serial is not plain, so the serial key is skipped.
    if (serial.isEmpty())
        return false;
    for (const QChar c : serial) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

ParameterLayoutModel::ParameterLayoutModel(QObject* parent) : QAbstractListModel(parent)
{
    // Until a telemetry is set, the layout is one unnamed group with glob "*", and no rows are
    // shown.
    m_layout.append(Group{QString(), {}, QStringLiteral("*"), true, -1, nullptr});
}

// ---- properties ----

void ParameterLayoutModel::setTelemetry(Telemetry* telemetry)
{
    if (telemetry == m_telemetry)
        return;
    if (m_telemetry != nullptr)
        disconnect(m_telemetry, nullptr, this, nullptr);
    kest::Value layout;
    if (telemetry != nullptr) {
        layout = storedLayout(telemetry, m_usePreferences);
        // A new telemetry loads its stored layout, not a file layout.
        m_customLayout = false;
    }
    beginResetModel();
    m_telemetry = telemetry;
    build(layout);
    endResetModel();
    emit telemetryChanged();
    if (telemetry != nullptr) {
        // Connected after the build, so the replay places parameters that already exist and the
        // signal places later ones.
        connect(telemetry, &QObject::destroyed, this, &ParameterLayoutModel::onDestroyed);
        connect(telemetry, &Telemetry::parameterAdded, this, &ParameterLayoutModel::onParameterAdded);
        replayParameters();
    }
}

void ParameterLayoutModel::setStorageName(const QString& name)
{
    if (name == m_storageName)
        return;
    m_storageName = name;
    if (m_telemetry != nullptr) {
        const kest::Value layout = storedLayout(m_telemetry, m_usePreferences);
        beginResetModel();
        build(layout);
        endResetModel();
        replayParameters();
    }
    emit storageNameChanged();
}

void ParameterLayoutModel::setNameFilter(const QString& filter)
{
    if (filter == m_nameFilter)
        return;
    m_nameFilter = filter;
    emit nameFilterChanged();
}

void ParameterLayoutModel::setExpandedByDefault(bool expanded)
{
    if (expanded == m_expandedByDefault)
        return;
    m_expandedByDefault = expanded;
    emit expandedByDefaultChanged();
}

void ParameterLayoutModel::setUsePreferences(bool use)
{
    if (use == m_usePreferences)
        return;
    m_usePreferences = use;
    emit usePreferencesChanged();
}

// ---- the layout and where it is kept ----

QByteArray ParameterLayoutModel::keyStem() const { return sanitizeName(m_storageName, true); }

kest::Value ParameterLayoutModel::storedLayout(const Telemetry* telemetry, bool readStore) const
{
    kest::Value layout;
    if (readStore) {
        // The serial key is tried first, then the type key when that gives no list, then the pack
        // default; with readStore false only the pack default is tried.
        if (isPlainSerial(deviceRecord::text(telemetry, "serial")))
            layout = layoutStorage::read(layoutStorage::serialKey(keyStem(), telemetry));
        if (!layout.isList())
            layout = layoutStorage::read(layoutStorage::typeKey(keyStem(), telemetry));
    }
    // A pack default needs a storage name.
    if (!layout.isList() && !m_storageName.isEmpty() && telemetry != nullptr)
        layout = layoutStorage::packDefault(telemetry, m_storageName);
    return layout;
}

void ParameterLayoutModel::save() const
{
    // A file layout and disabled preferences never overwrite the stored layout.
    if (!m_usePreferences || m_customLayout)
        return;
    kest::Value layout = kest::Value::makeList(int(m_layout.size()));
    for (const Group& group : m_layout) {
        // setData changes only the shown copy, so a linked group's expanded state is read from
        // m_shown.
        const bool expanded = group.link >= 0 ? m_shown.at(group.link).expanded : group.expanded;
        kest::Value entry = kest::Value::makeMap();
        entry.set(kest::Value::fromStatic("name"), QtValue::fromString(group.name), false);
        entry.set(kest::Value::fromStatic("glob"), QtValue::fromString(group.glob), false);
        entry.set(kest::Value::fromStatic("expanded"), kest::Value(expanded), false);
        entry.set(kest::Value::fromStatic("members"), QtValue::fromStringList(group.members), false);
        layout.append(entry, false);
    }
    // Written under both keys, so another device of the same type falls back to this layout.
    layoutStorage::write(layoutStorage::serialKey(keyStem(), m_telemetry), layout);
    layoutStorage::write(layoutStorage::typeKey(keyStem(), m_telemetry), layout);
}

void ParameterLayoutModel::dropShownGroups()
{
    for (Group& group : m_shown)
        group.model->deleteLater();
    m_shown.clear();
}

void ParameterLayoutModel::build(const kest::Value& layout)
{
    dropShownGroups();
    m_layout.clear();
    if (!layout.isList()) {
        // Anything but a list gives one "Parameters" group whose glob "*" collects every
        // parameter.
        m_layout.append(Group{QStringLiteral("Parameters"), {}, QStringLiteral("*"), true, -1, nullptr});
        return;
    }
    // The layout list is indexed from 1 here; entries that are not maps are skipped.
    for (int i = 1; i <= layout.size(); ++i) {
        const kest::Value item = layout.at(i);
        if (!item.isMap())
            continue;
        Group group;
        group.name = entryText(item, "name");
        // The value's toBool is given m_expandedByDefault as its fallback.
        group.expanded = item.get(kest::Value::fromStatic("expanded")).toBool(m_expandedByDefault);
        group.glob = entryText(item, "glob");
        kest::Value members = item.get(kest::Value::fromStatic("members"));
        // "series" is read when there is no "members" list.
        if (!members.isList())
            members = item.get(kest::Value::fromStatic("series"));
        if (members.isList())
            group.members = QtValue::toStringList(members);
        m_layout.append(group);
    }
}

void ParameterLayoutModel::replayParameters()
{
    for (int id : m_telemetry->parameterIds())
        onParameterAdded(id);
}

// ---- placing parameters ----

void ParameterLayoutModel::onParameterAdded(int parameterId)
{
    const TelemetryParameter* parameter = m_telemetry != nullptr ? m_telemetry->findParameter(parameterId) : nullptr;
    if (parameter == nullptr)
        return;
    const QString name = parameter->nameText();
    bool listed = false;
    for (int j = 0; j < m_layout.size(); ++j) {
        // A name listed in several groups is placed in each of them.
        if (m_layout.at(j).members.contains(name, Qt::CaseSensitive)) {
            place(j, name);
            listed = true;
        }
    }
    // Listed names return without saving, since place appends nothing to stored members that
    // already hold the name.
    if (listed)
        return;
    for (int j = 0; j < m_layout.size(); ++j) {
        // Only the first matching glob gets the name; a name that matches no glob is shown
        // nowhere, but save still runs.
        if (globMatches(m_layout.at(j).glob, name)) {
            place(j, name);
            break;
        }
    }
    save();
}

void ParameterLayoutModel::place(int layoutIndex, const QString& name)
{
    Group& group = m_layout[layoutIndex];
    // A name not yet stored is appended at the end of the group's stored members.
    if (layoutStorage::positionIgnoringCase(group.members, name) < 0)
        group.members.append(name);
    // An already shown group takes the name at its stored position.
    if (group.link >= 0) {
        Group& shown = m_shown[group.link];
        shown.members.insert(orderedPosition(name, shown.members, group.members), name);
        shown.model->setMembers(shown.members);
        return;
    }
    QStringList shownNames, layoutNames;
    for (const Group& g : std::as_const(m_shown))
        shownNames << g.name;
    for (const Group& g : std::as_const(m_layout))
        layoutNames << g.name;
    // A new shown row goes among the shown groups in layout order.
    const int row = orderedPosition(group.name, shownNames, layoutNames);
    beginInsertRows(QModelIndex(), row, row);
    // Layout groups whose rows move down are relinked: with shown rows 0 and 1 and a new row 1,
    // the group linked to 1 now links to 2.
    for (Group& g : m_layout) {
        if (g.link >= row)
            ++g.link;
    }
    group.link = row;
    Group shown = group;
    // The shown copy starts with only this name.
    shown.members = QStringList{name};
    shown.link = layoutIndex;
    shown.model = new ParameterGroupModel(this);
    shown.model->setMembers(shown.members);
    m_shown.insert(row, shown);
    endInsertRows();
}

QStringList ParameterLayoutModel::moveMember(const ParameterGroupModel* groupModel, const QString& from,
                                             const QString& to)
{
    for (Group& shown : m_shown) {
        if (shown.model != groupModel)
            continue;
        // Stored and shown positions differ because the stored members include parameters this
        // telemetry lacks.
        QStringList& stored = m_layout[shown.link].members;
        const int storedFrom = layoutStorage::positionIgnoringCase(stored, from);
        const int storedTo = layoutStorage::positionIgnoringCase(stored, to);
        // The stored list changes only when both names are in it.
        if (storedFrom >= 0 && storedTo >= 0)
            stored.move(storedFrom, storedTo);
        const int shownFrom = layoutStorage::positionIgnoringCase(shown.members, from);
        const int shownTo = layoutStorage::positionIgnoringCase(shown.members, to);
        if (shownFrom >= 0 && shownTo >= 0)
            shown.members.move(shownFrom, shownTo);
        save();
        return shown.members;
    }
    // A model that belongs to no shown group keeps its members.
    return groupModel->members();
}

// ---- rebuilding ----

void ParameterLayoutModel::onDestroyed()
{
    m_telemetry = nullptr;
    beginResetModel();
    dropShownGroups();
    // The layout is kept but unlinked, since every shown row is gone.
    for (Group& group : m_layout)
        group.link = -1;
    endResetModel();
    emit telemetryChanged();
}

void ParameterLayoutModel::resetLayout()
{
    if (m_storageName.isEmpty())
        return;
    // Settings are skipped, giving the pack default, or the single "Parameters" group when there
    // is no telemetry or default.
    const kest::Value layout = m_telemetry != nullptr ? storedLayout(m_telemetry, false) : kest::Value();
    beginResetModel();
    build(layout);
    endResetModel();
    if (m_telemetry != nullptr)
        replayParameters();
}

void ParameterLayoutModel::loadCustomLayout(const QUrl& filepath)
{
    const std::optional<kest::Value> document = layoutStorage::readFile(filepath);
    if (!document)
        return;
    // For a map document its "layout" entry is used; otherwise the document itself.
    const kest::Value layout = document->isMap() ? document->get(kest::Value::fromStatic("layout")) : *document;
    // Only a non-empty list of maps is accepted; anything else warns and leaves the layout as it
    // was.
    bool valid = layout.isList() && layout.size() > 0;
    for (int i = 1; valid && i <= layout.size(); ++i)
        valid = layout.at(i).isMap();
    if (!valid) {
        layoutStorage::warnUnexpected(filepath);
        return;
    }
    beginResetModel();
    // Saving stays off until setTelemetry takes a different telemetry.
    m_customLayout = true;
    build(layout);
    endResetModel();
    if (m_telemetry != nullptr)
        replayParameters();
}

// ---- the item model of the shown groups ----

int ParameterLayoutModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: valid parents have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ParameterLayoutModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_shown.size())
        return {};
    const Group& group = m_shown.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case GroupNameRole:
        return group.name;
    case Qt::EditRole:
    case ExpandedRole:
        return group.expanded;
    case GroupModelRole:
        return QVariant::fromValue<QObject*>(group.model);
    default:
        return {};
    }
}

bool ParameterLayoutModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_shown.size() ||
        (role != Qt::EditRole && role != ExpandedRole))
        return false;
    Group& group = m_shown[index.row()];
    const bool expanded = value.toBool();
    // An unchanged value returns true without a signal or a save.
    if (expanded == group.expanded)
        return true;
    group.expanded = expanded;
    // Only the shown group changes; save reads it through the link.
    emit dataChanged(index, index, {ExpandedRole});
    save();
    return true;
}

Qt::ItemFlags ParameterLayoutModel::flags(const QModelIndex& index) const
{
    // The root stays without flags, as item views expect of a list.
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QVariant ParameterLayoutModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case GroupNameRole:
        return QStringLiteral("Group Name");
    case Qt::EditRole:
    case ExpandedRole:
        return QStringLiteral("Expanded");
    case GroupModelRole:
        return QStringLiteral("Group Model");
    default:
        return {};
    }
}

QHash<int, QByteArray> ParameterLayoutModel::roleNames() const
{
    // QML reaches the display and edit values only through these role names.
    return {{GroupNameRole, "groupName"}, {ExpandedRole, "expanded"}, {GroupModelRole, "groupModel"}};
}
