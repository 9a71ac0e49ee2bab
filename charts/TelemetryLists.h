#pragma once

// Flat lists of the parameters, or of the series, of one telemetry in
// ascending id order, for menus and as the source of the chart and layout
// models. They follow the telemetry as it grows and empty themselves when
// it goes. GUI thread only.

#include "session/Telemetry.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>

class TelemetryParameter;
class TelemetrySeries;

// What both lists share; each names the objects it lists.
class TelemetryObjectList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(Telemetry* telemetry READ telemetry WRITE setTelemetry NOTIFY telemetryChanged)

public:
    static constexpr int ObjectRole = Qt::UserRole; // 256

    // The objects of one kind in a telemetry.
    struct Kind {
        QList<int> (Telemetry::*ids)() const;
        QObject* (*find)(const Telemetry* telemetry, int id);
        int (*idOf)(const QObject* item);
        void (Telemetry::*added)(int id); // the signal of a new object
        const char* roleName;
        const char* header;
    };

    Telemetry* telemetry() const { return m_telemetry; }
    // Rebuilds the list in one reset; the same telemetry again does nothing.
    void setTelemetry(Telemetry* telemetry);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void telemetryChanged();

protected:
    TelemetryObjectList(const Kind& kind, QObject* parent);

private:
    void insertItem(int id);

    const Kind& m_kind;
    Telemetry* m_telemetry = nullptr;
    QList<QObject*> m_items;
};

class TelemetryParameterList : public TelemetryObjectList
{
    Q_OBJECT

public:
    explicit TelemetryParameterList(QObject* parent = nullptr);
};

class TelemetrySeriesList : public TelemetryObjectList
{
    Q_OBJECT

public:
    explicit TelemetrySeriesList(QObject* parent = nullptr);
};
