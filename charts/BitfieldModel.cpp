#include "charts/BitfieldModel.h"

#include "charts/DeviceRecord.h"
#include "device/DeviceInterface.h"
#include "qtvalue/QtValue.h"
#include "session/TelemetryParameter.h"

#include <cmath>
#include <optional>

namespace {

// The bits of a value that is a whole number from 0 to 2^64 - 1. Anything
// else (NaN, a negative or fractional number, one too large, a text that is
// no such number) has no bits: read as an integer it would light bits that
// mean nothing, all 64 for -1, the top one for NaN.
std::optional<quint64> bitsOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        constexpr double kTwoTo64 = 18446744073709551616.0;
        if (!(d >= 0.0 && d < kTwoTo64) || d != std::floor(d))
            return std::nullopt;
        return quint64(d);
    }
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char: {
        const qlonglong v = value.toLongLong();
        if (v < 0)
            return std::nullopt;
        return quint64(v);
    }
    default: {
        bool ok = false;
        const quint64 v = value.toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return v;
    }
    }
}

} // namespace

BitfieldModel::BitfieldModel(QObject* parent) : QAbstractListModel(parent) {}

void BitfieldModel::setParameter(TelemetryParameter* parameter)
{
    if (parameter == m_parameter)
        return;
    m_parameter = parameter;
    const bool wasBitfield = m_isBitfield;
    readDescriptions();
    rebuild(true);
    emit parameterChanged();
    if (m_isBitfield != wasBitfield)
        emit isBitfieldChanged();
}

void BitfieldModel::readDescriptions()
{
    m_descriptions.clear();
    m_isBitfield = false;
    if (m_parameter == nullptr)
        return;
    const Telemetry* telemetry = m_parameter->telemetry();
    const kest::Value descriptor =
        DeviceInterface::parameterDescriptor(m_parameter->nameText(), deviceRecord::text(telemetry, "type"),
                                             deviceRecord::text(telemetry, "app"), deviceRecord::isFactory(telemetry));
    if (!descriptor.isMap())
        return;
    const kest::Value bits = descriptor.get(kest::Value::fromStatic("bits"));
    if (!bits.isMap())
        return;
    m_isBitfield = true;
    const kest::Value keys = bits.keys();
    for (int i = 1; i <= keys.size(); ++i) {
        const kest::Value key = keys.at(i);
        bool ok = false;
        const int bit = QtValue::toString(key).toInt(&ok, 10);
        if (!ok)
            continue;
        const kest::Value description = bits.get(key);
        m_descriptions.insert(bit, description.isString() ? QtValue::toString(description) : QString());
    }
}

void BitfieldModel::setValue(const QVariant& value)
{
    if (value == m_value)
        return;
    m_value = value;
    rebuild(false);
    emit valueChanged();
}

void BitfieldModel::rebuild(bool force)
{
    const quint64 bits = m_isBitfield ? bitsOf(m_value).value_or(0) : 0;
    if (!force && bits == m_lastValue)
        return;
    beginResetModel();
    m_rows.clear();
    m_lastValue = bits;
    if (m_isBitfield) {
        for (int bit = 0; bit < 64; ++bit) {
            if ((bits >> bit) & 1U)
                m_rows.append({bit, m_descriptions.value(bit)});
        }
    }
    endResetModel();
    emit rowCountChanged();
}

int BitfieldModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant BitfieldModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case DescriptionRole:
        return row.description;
    case BitRole:
        return uint(row.bit);
    default:
        return {};
    }
}

QVariant BitfieldModel::headerData(int, Qt::Orientation, int) const { return {}; }

QHash<int, QByteArray> BitfieldModel::roleNames() const { return {{DescriptionRole, "description"}, {BitRole, "bit"}}; }
