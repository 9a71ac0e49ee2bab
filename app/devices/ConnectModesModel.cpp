#include "app/devices/ConnectModesModel.h"

#include "app/Application.h"
#include "tagdb/TagDB.h"
#include "qtvalue/QtValue.h"
#include "device/DeviceDetector.h"
#include "device/DeviceKind.h"
#include "platform/SerialAddress.h"

#include <QtDebug>

#include <algorithm>
#include <set>
#include <string>

std::atomic<int> ConnectModesModel::DefaultHint{int(DeviceKind::Any)};

namespace {

kest::Value field(const kest::Value& entry, const char* key) { return entry.get(kest::Value::fromStatic(key)); }

// The rates of "baudList" that are numbers or texts of digits, as ints in
// their order; anything else is dropped, as is a value that is no list.
QVariantList readBaudList(const kest::Value& value)
{
    QVariantList rates;
    const QVariantList items = QtValue::toVariant(value).toList();
    for (const QVariant& item : items) {
        const int type = item.metaType().id();
        const bool number = type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Int;
        if (!number && type != QMetaType::QString)
            continue; // booleans and containers are no rates, although Qt would convert some
        bool ok = false;
        const int rate = item.toInt(&ok);
        if (ok)
            rates.append(rate);
    }
    return rates;
}

} // namespace

int parseDetectHints(const QByteArray& text)
{
    unsigned mask = 0;
    for (const QByteArray& name : text.split('|'))
        mask |= DeviceDetector::kindMaskFromName(name.trimmed());
    return int(mask);
}

ConnectModesModel::ConnectModesModel(QObject* parent) : ConnectModesModel(&Application::instance()->tagDB(), parent) {}

ConnectModesModel::ConnectModesModel(const TagDB* database, QObject* parent) : QAbstractListModel(parent)
{
    if (!database)
        return;
    std::set<std::string> names;
    database->keys("", "connectMode.*", names);
    // Modes are read before any device is known: the one tag is the
    // factory flag.
    const TagDB::Tags tags{{"factory", "1"}};
    for (const std::string& entryName : names) {
        kest::Value entry;
        if (!database->lookup("", entryName, tags, entry) || !entry.isMap())
            continue;

        ConnectMode::Fields fields;
        const size_t dot = entryName.find('.');
        fields.name = QString::fromUtf8(dot == std::string::npos ? entryName : entryName.substr(dot + 1));
        fields.priority = field(entry, "priority").toInt(fields.priority);
        fields.text = QtValue::toString(field(entry, "text"));
        fields.defaultBaud = field(entry, "defaultBaud").toInt(0);
        fields.baudRequired = field(entry, "baudRequired").toBool(false);
        fields.baudAccepted = field(entry, "baudAccepted").toBool(false) || fields.baudRequired;
        fields.baudDetectable = field(entry, "baudDetectable").toBool(true) && !fields.baudRequired;
        fields.baudList = readBaudList(field(entry, "baudList"));
        fields.hint = parseDetectHints(QtValue::toByteArray(field(entry, "hint")));
        fields.factoryModeSupported = field(entry, "fms").toBool(true);
        if (fields.hint == 0 || fields.text.isEmpty())
            continue;
        if (field(entry, "default").toBool(false))
            DefaultHint.store(fields.hint);
        m_modes.append(new ConnectMode(fields, this));
    }
    std::stable_sort(m_modes.begin(), m_modes.end(),
                     [](const ConnectMode* a, const ConnectMode* b) { return a->priority() < b->priority(); });
}

int ConnectModesModel::rowCount(const QModelIndex&) const { return int(m_modes.size()); }

QVariant ConnectModesModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0)
        return {};
    ConnectMode* mode = getMode(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case TextRole:
        return mode ? mode->text() : QString();
    case HintRole:
        return mode ? mode->hint() : 0;
    case ModeRole:
        return QVariant::fromValue(mode);
    default:
        qWarning("ConnectModesModel: unrecognized role");
        return {};
    }
}

QVariant ConnectModesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case TextRole:
        return QStringLiteral("text");
    case HintRole:
        return QStringLiteral("hint");
    case ModeRole:
        return QStringLiteral("mode");
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectModesModel::roleNames() const
{
    return {{TextRole, "text"}, {HintRole, "hint"}, {ModeRole, "mode"}};
}

ConnectMode* ConnectModesModel::getMode(int row) const
{
    if (row < 0 || row >= m_modes.size())
        return nullptr;
    return m_modes.at(row);
}

QString ConnectModesModel::addressToOpen(int row, const QString& typed) const
{
    const ConnectMode* mode = getMode(row);
    return addressForMode(typed, mode && mode->baudAccepted(), mode && mode->baudRequired());
}

int ConnectModesModel::findRowByHint(int detectHint) const
{
    for (qsizetype row = 0; row < m_modes.size(); ++row) {
        if (m_modes.at(row)->hint() == detectHint)
            return int(row);
    }
    return -1;
}

QString addressForMode(const QString& typed, bool baudAccepted, bool baudRequired)
{
    if (!platform::isSerialAddress(typed))
        return typed;
    const qsizetype colon = typed.indexOf(QLatin1Char(':'));
    if (colon >= 0 && !baudAccepted)
        return typed.left(colon);
    if (colon < 0 && baudRequired)
        return QString();
    return typed;
}
