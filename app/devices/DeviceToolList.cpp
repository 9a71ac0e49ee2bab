#include "app/devices/DeviceToolList.h"

#include "app/Application.h"
#include "app/packs/PackManager.h"
#include "app/settings/Preferences.h"
#include "tagdb/TagDB.h"
#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"

#include <set>
#include <string>

// Passes the row steps of syncToolRows on to the views.
class DeviceToolList::RowReporter : public ToolRowObserver
{
public:
    explicit RowReporter(DeviceToolList* model) : m_model(model) {}

    void beginRemoveRow(int row) override { m_model->beginRemoveRows(QModelIndex(), row, row); }
    void endRemoveRow() override { m_model->endRemoveRows(); }
    void beginMoveRow(int from, int to) override
    {
        m_model->beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
    }
    void endMoveRow() override { m_model->endMoveRows(); }
    void rowChanged(int row) override
    {
        const QModelIndex index = m_model->index(row, 0);
        emit m_model->dataChanged(index, index); // every role
    }
    void beginInsertRow(int row) override { m_model->beginInsertRows(QModelIndex(), row, row); }
    void endInsertRow() override { m_model->endInsertRows(); }

private:
    DeviceToolList* m_model;
};

namespace {

const char* flag(bool on) { return on ? "1" : "0"; }

} // namespace

DeviceToolList::DeviceToolList(QObject* parent)
    : DeviceToolList(Application::instance()->packManager(), Application::instance()->preferences(), parent)
{}

DeviceToolList::DeviceToolList(const PackManager* packs, Preferences* preferences, QObject* parent)
    : QAbstractListModel(parent)
    , m_packs(packs)
    , m_preferences(preferences)
{}

void DeviceToolList::setContext(const QString& context)
{
    if (context == m_context)
        return;
    m_context = context;
    emit contextChanged();
    rebuild();
}

void DeviceToolList::setSession(Session* session)
{
    if (session == m_session)
        return;
    if (m_session) {
        disconnect(m_session->deviceInfo(), nullptr, this, nullptr);
        disconnect(m_session->device(), nullptr, this, nullptr);
    }
    m_session = session;
    if (session) {
        connect(session->deviceInfo(), &DeviceInfo::anyInfoChanged, this, &DeviceToolList::rebuild);
        connect(session->device(), &DevicePortController::isConnectedChanged, this, &DeviceToolList::updateConnection);
    }
    emit sessionChanged();
    rebuild();
}

void DeviceToolList::setUsePreferences(bool usePreferences)
{
    if (usePreferences == m_usePreferences)
        return;
    m_usePreferences = usePreferences;
    emit usePreferencesChanged();
    rebuild();
}

void DeviceToolList::setCurrentIndex(int row)
{
    if (row < -1 || row >= m_tools.size() || row == m_currentIndex)
        return;
    if (row != -1 && !m_tools.at(row).enabled)
        return;
    m_currentIndex = row;
    emit currentIndexChanged();
}

int DeviceToolList::rowCount(const QModelIndex&) const { return int(m_tools.size()); }

QVariant DeviceToolList::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_tools.size())
        return {};
    const ToolRecord& tool = m_tools.at(index.row());
    switch (role) {
    case TooltipRole:
        return tool.tooltip;
    case Qt::DisplayRole:
    case Qt::EditRole:
    case TextRole:
        return tool.text;
    case IconRole:
        return tool.icon;
    case QmlRole:
        return tool.qml;
    case FuncRole:
        return tool.script;
    case EnabledRole:
        return tool.enabled;
    case IdRole:
        return tool.id;
    default:
        qWarning("DeviceToolList: unrecognized role");
        return {};
    }
}

QVariant DeviceToolList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        role = TextRole;
    const QByteArray name = roleNames().value(role);
    if (name.isEmpty())
        return {};
    return QString::fromLatin1(name);
}

QHash<int, QByteArray> DeviceToolList::roleNames() const
{
    return {
        {TooltipRole, "tooltip"}, {TextRole, "toolText"},       {IconRole, "toolIcon"}, {QmlRole, "toolQml"},
        {FuncRole, "toolFunc"},   {EnabledRole, "toolEnabled"}, {IdRole, "toolId"},
    };
}

int DeviceToolList::selectById(const QString& toolId)
{
    const QByteArray id = toolId.toUtf8();
    for (qsizetype row = 0; row < m_tools.size(); ++row) {
        if (m_tools.at(row).enabled && m_tools.at(row).id == id) {
            makeCurrent(int(row));
            return int(row);
        }
    }
    return -1;
}

int DeviceToolList::selectByName(const QString& toolName)
{
    for (qsizetype row = 0; row < m_tools.size(); ++row) {
        if (m_tools.at(row).enabled && m_tools.at(row).text.compare(toolName, Qt::CaseInsensitive) == 0) {
            makeCurrent(int(row));
            return int(row);
        }
    }
    return -1;
}

void DeviceToolList::makeCurrent(int row)
{
    if (row == m_currentIndex)
        return;
    m_currentIndex = row;
    emit currentIndexChanged();
}

void DeviceToolList::rebuild()
{
    // Follow the settings key only while the list comes from the settings.
    if (m_usePreferences && !m_listening && m_preferences) {
        connect(m_preferences, &Preferences::valueChanged, this, &DeviceToolList::onPreferenceChanged);
        m_listening = true;
    } else if (!m_usePreferences && m_listening) {
        if (m_preferences)
            disconnect(m_preferences, nullptr, this, nullptr);
        m_listening = false;
    }

    if (m_context.isEmpty()) {
        beginResetModel();
        m_tools.clear();
        endResetModel();
        if (m_currentIndex != -1) {
            m_currentIndex = -1;
            emit currentIndexChanged();
        }
        return;
    }

    const bool currentValid = m_currentIndex >= 0 && m_currentIndex < m_tools.size();
    const QByteArray previousId = currentValid ? m_tools.at(m_currentIndex).id : QByteArray();

    const ToolRecords fresh = makeToolRecords(gatherItems(), isConnected());

    // The current tool stays current while it is there and enabled; else
    // the first enabled tool takes over.
    int chosen = -1;
    for (qsizetype k = 0; k < fresh.size(); ++k) {
        if (fresh.at(k).id == previousId) {
            if (fresh.at(k).enabled)
                chosen = int(k);
            break;
        }
    }
    if (chosen < 0) {
        for (qsizetype k = 0; k < fresh.size() && chosen < 0; ++k) {
            if (fresh.at(k).enabled)
                chosen = int(k);
        }
    }

    // No row is current while rows come and go.
    m_currentIndex = -1;
    RowReporter reporter(this);
    syncToolRows(m_tools, fresh, reporter);

    // Announced even when unchanged: views re-read the current page.
    m_currentIndex = chosen;
    emit currentIndexChanged();
}

void DeviceToolList::updateConnection()
{
    const bool connected = isConnected();
    for (qsizetype row = 0; row < m_tools.size(); ++row) {
        ToolRecord& tool = m_tools[row];
        const bool enabled = !tool.requiresConnection || connected;
        if (enabled == tool.enabled)
            continue;
        tool.enabled = enabled;
        const QModelIndex at = index(int(row), 0);
        emit dataChanged(at, at, {EnabledRole});
    }
    if (m_currentIndex >= 0 && m_currentIndex < m_tools.size() && !m_tools.at(m_currentIndex).enabled) {
        m_currentIndex = firstEnabledRow();
        emit currentIndexChanged();
    }
}

void DeviceToolList::onPreferenceChanged(const QString& name, const QVariant&)
{
    if (m_usePreferences && name == m_context)
        rebuild();
}

kest::Value DeviceToolList::gatherItems() const
{
    if (m_usePreferences) {
        if (!m_preferences || !m_preferences->store())
            return {};
        return m_preferences->store()->getList(QtValue::fromString(m_context), kest::Value());
    }
    if (m_session)
        return gatherDatabaseItems();
    return {};
}

kest::Value DeviceToolList::gatherDatabaseItems() const
{
    kest::Value items = kest::Value::makeList(16);
    const TagDB* database = m_packs ? m_packs->database() : nullptr;
    if (!database)
        return items;

    const DeviceInfo* info = m_session->deviceInfo();
    const DevicePortController* device = m_session->device();
    const std::string segment = m_packs->packForDevice(info->type()).name.toStdString();
    const TagDB::Tags tags{
        {"telemetry", flag(m_session->telemetry() != nullptr)},
        {"timeSeries", flag(info->hasTimeSeries())},
        {"connectable", flag(device->connectable())},
        {"address", info->address().toStdString()},
        {"factory", flag(info->authMode().compare(QLatin1String("factory"), Qt::CaseInsensitive) == 0)},
        {"dev", info->type().toStdString()},
        {"app", info->app().toStdString()},
        {"ver", info->firmware().toStdString()},
    };

    // Contexts come from QML; only a plain name may lead the entry pattern,
    // so that a context never widens it.
    const QByteArray pattern = sanitizeName(m_context, false) + ".*";
    std::set<std::string> names;
    database->keys(segment, pattern.toStdString(), names);
    for (const std::string& name : names) {
        kest::Value item;
        if (!database->lookup(segment, name, tags, item) || !item.isMap())
            continue;
        // The item is a copy of its own, so the list may hold it as it is.
        item.set(kest::Value::fromStatic("id"), QtValue::fromStdString(name), true);
        items.append(item, true);
    }
    return items;
}

bool DeviceToolList::isConnected() const { return m_session && m_session->device()->isConnected(); }

int DeviceToolList::firstEnabledRow() const
{
    for (qsizetype row = 0; row < m_tools.size(); ++row) {
        if (m_tools.at(row).enabled)
            return int(row);
    }
    return -1;
}
