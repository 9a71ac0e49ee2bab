#pragma once

// The parameter column of a telemetry: named, collapsible groups of
// parameters. A layout (per group: name, members, a glob that catches
// parameters, expanded) comes from the settings store (per device serial,
// else per device type), a pack's default, a layout file (entry "layout")
// or, without any of these, one group "Parameters" that catches all. Each
// parameter goes into every group that lists its name, else into the first
// group whose glob matches it; the rows are the groups that hold a
// parameter. Placements, drags and expanding are stored back. GUI thread
// only.

#include "session/Telemetry.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class ParameterGroupModel;

class ParameterLayoutModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(Telemetry* telemetry READ telemetry WRITE setTelemetry NOTIFY telemetryChanged)
    Q_PROPERTY(QString storageName READ storageName WRITE setStorageName NOTIFY storageNameChanged)
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter NOTIFY nameFilterChanged)
    Q_PROPERTY(bool expandedByDefault READ expandedByDefault WRITE setExpandedByDefault NOTIFY expandedByDefaultChanged)
    Q_PROPERTY(bool usePreferences READ usePreferences WRITE setUsePreferences NOTIFY usePreferencesChanged)

public:
    static constexpr int GroupNameRole = Qt::UserRole;      // 256
    static constexpr int ExpandedRole = Qt::UserRole + 1;   // 257
    static constexpr int GroupModelRole = Qt::UserRole + 2; // 258

    explicit ParameterLayoutModel(QObject* parent = nullptr);

    Telemetry* telemetry() const { return m_telemetry; }
    void setTelemetry(Telemetry* telemetry);
    QString storageName() const { return m_storageName; }
    void setStorageName(const QString& name);
    // Shown parameters contain this text, in any case.
    QString nameFilter() const { return m_nameFilter; }
    void setNameFilter(const QString& filter);
    // For layout entries that do not say whether they are expanded.
    bool expandedByDefault() const { return m_expandedByDefault; }
    void setExpandedByDefault(bool expanded);
    bool usePreferences() const { return m_usePreferences; }
    void setUsePreferences(bool use);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Only the expanded flag (roles 2 and 257) is editable.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // For the group models: moves the member named from to the place of the
    // member named to (letter case ignored) in the group's stored members
    // and in its shown members, saves, and returns the shown members.
    QStringList moveMember(const ParameterGroupModel* group, const QString& from, const QString& to);

public slots:
    // Applies the "layout" entry of a layout file, or the file's list;
    // saving stops until another telemetry is set.
    void loadCustomLayout(const QUrl& filepath);
    // Builds again from the pack default, or "Parameters".
    void resetLayout();

signals:
    void telemetryChanged();
    void storageNameChanged();
    void nameFilterChanged();
    void expandedByDefaultChanged();
    void usePreferencesChanged();

private slots:
    void onDestroyed();
    void onParameterAdded(int parameterId);

private:
    struct Group {
        QString name;
        QStringList members;
        QString glob;
        bool expanded = true;
        // Layout group: row of its shown copy, -1 when not shown. Shown
        // group: index of its layout group.
        int link = -1;
        ParameterGroupModel* model = nullptr; // shown groups only
    };

    kest::Value storedLayout(const Telemetry* telemetry, bool readStore) const;
    void build(const kest::Value& layout);
    void dropShownGroups();
    void replayParameters();
    void place(int layoutIndex, const QString& name);
    void save() const;
    QByteArray keyStem() const;

    Telemetry* m_telemetry = nullptr;
    QString m_storageName;
    QList<Group> m_layout;
    QList<Group> m_shown;
    QString m_nameFilter;
    bool m_expandedByDefault = true;
    bool m_customLayout = false;
    bool m_usePreferences = true;
};
