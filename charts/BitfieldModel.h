#pragma once

// The set bits of a bit-field parameter's value (alarm words, status
// registers), each with the description the device database gives for that
// bit. The value is handed in apart from the parameter, so that any value of
// it can be explained. The model keeps no connection to the parameter.
// GUI thread only.

#include "session/TelemetryParameter.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>

class BitfieldModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(TelemetryParameter* parameter READ parameter WRITE setParameter NOTIFY parameterChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool isBitfield READ isBitfield NOTIFY isBitfieldChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY rowCountChanged)

public:
    static constexpr int DescriptionRole = Qt::UserRole; // 256
    static constexpr int BitRole = Qt::UserRole + 1;     // 257

    explicit BitfieldModel(QObject* parent = nullptr);

    TelemetryParameter* parameter() const { return m_parameter; }
    // Reads the parameter's bit descriptions and always rebuilds the rows.
    void setParameter(TelemetryParameter* parameter);
    QVariant value() const { return m_value; }
    // A value that is no whole number from 0 to 2^64 - 1 shows no bits.
    void setValue(const QVariant& value);
    // The parameter's descriptor has a "bits" map.
    bool isBitfield() const { return m_isBitfield; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void parameterChanged();
    void valueChanged();
    void isBitfieldChanged();
    void rowCountChanged();

private:
    struct Row {
        int bit;
        QString description;
    };
    void readDescriptions();
    // force: rebuild even when the integer value is the same.
    void rebuild(bool force);

    QPointer<TelemetryParameter> m_parameter;
    bool m_isBitfield = false;
    QMap<int, QString> m_descriptions;
    QVariant m_value;
    quint64 m_lastValue = 0;
    QList<Row> m_rows;
};
