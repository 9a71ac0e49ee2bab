#pragma once

// The parameters of one shown group of a parameter layout, in the group's
// order, filtered by the layout's name filter. Made and owned by the
// layout model; QML uses it but does not create it. GUI thread only.

#include <QSortFilterProxyModel>
#include <QStringList>

class ParameterLayoutModel;
class TelemetryParameterList;

class ParameterGroupModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_CLASSINFO("QML.Creatable", "false")
    Q_CLASSINFO("QML.UncreatableReason", "Cannot be created by QML")

public:
    // A child of the layout, over a parameter list of the layout's telemetry.
    explicit ParameterGroupModel(ParameterLayoutModel* layout);

    QStringList members() const { return m_members; }
    // Stores the members, filters and orders again.
    void setMembers(const QStringList& members);

public slots:
    // Moves the parameter shown at fromRow to the place of the one shown at
    // toRow, in this group and in the stored layout; false when either row
    // is out of range.
    bool moveParameter(int fromRow, int toRow);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString nameAt(const QModelIndex& index) const;
    void resort();

    ParameterLayoutModel* m_layout;
    TelemetryParameterList* m_parameters;
    QStringList m_members;
};
