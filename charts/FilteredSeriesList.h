#pragma once

// The chart column of a telemetry: the series the user chose, in the order
// the user chose, over the telemetry's series list. The chosen names are
// kept per device (serial number, and device type) in the settings store
// and come back the next time; a pack may give a default list, and a layout
// file (entry "charts") may replace the list. GUI thread only.

#include "charts/TelemetryLists.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QUrl>

class FilteredSeriesList : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int capacity READ capacity WRITE setCapacity NOTIFY capacityChanged)
    Q_PROPERTY(QString storageName READ storageName WRITE setStorageName NOTIFY storageNameChanged)
    Q_PROPERTY(bool usePreferences READ usePreferences WRITE setUsePreferences NOTIFY usePreferencesChanged)

public:
    explicit FilteredSeriesList(QObject* parent = nullptr);

    // The most names include lets the list hold.
    int capacity() const { return m_capacity; }
    void setCapacity(int capacity);
    // The stem of the settings keys and the name of the pack default.
    QString storageName() const { return QString::fromUtf8(m_storageName); }
    // Loads the list for the new name.
    void setStorageName(const QString& name);
    bool usePreferences() const { return m_usePreferences; }
    void setUsePreferences(bool use);

    // Watches the source when it is a series list.
    void setSourceModel(QAbstractItemModel* model) override;

    // The shown series' names in display order.
    QStringList includedNames() const { return m_included; }

public slots:
    // Puts the series at the top (within the capacity) and returns its row,
    // -1 when no shown series has exactly that name.
    int include(const QString& seriesName);
    void exclude(const QString& seriesName);
    // Rows of this model; false when nothing moved.
    bool moveItem(int fromRow, int toRow);
    // Applies the "charts" list of a layout file; not stored.
    void loadCustomLayout(const QUrl& filepath);
    // Shows no chart; the stored list comes back at the next load.
    void resetLayout();

signals:
    void capacityChanged();
    void storageNameChanged();
    void usePreferencesChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void watchSource();
    void watch(TelemetrySeriesList* list);
    void loadOrClear();
    bool load();
    void apply(const kest::Value& list);
    void save() const;
    void resort();
    Telemetry* telemetry() const;
    QByteArray keyStem() const;
    // The name of the series of a source row, "" without one.
    QString sourceName(int sourceRow, const QModelIndex& parent = QModelIndex()) const;
    bool hasSeries(const QString& name) const;
    int includedPosition(const QString& name) const;

    QByteArray m_storageName;
    // Raw: a guarded pointer would already read null when the list's
    // destroyed signal arrives, and the list would not be cleared.
    TelemetrySeriesList* m_watched = nullptr;
    QStringList m_included;
    int m_capacity = 8;
    bool m_usePreferences = true;
};
