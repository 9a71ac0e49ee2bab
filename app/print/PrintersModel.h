#pragma once

// The print destinations the preferences page offers for the default
// printer: the program's own PDF writer (printer name empty), every printer
// the system reports and, when the default names a printer that is not
// installed, a row for that missing printer. Sorted by printer name without
// regard to case; refreshed every 2000 ms and whenever the default changes,
// one row at a time, so a view keeps its selection on rows that stay.

#include "platform/PrinterList.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTimer;

class PrintersModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString defaultName READ defaultName WRITE setDefaultName NOTIFY defaultNameChanged FINAL)

public:
    enum Roles { PrinterNameRole = Qt::UserRole, DescriptionRole, MakeAndModelRole, LocationRole };

    // Lists the system's printers.
    explicit PrintersModel(QObject* parent = nullptr);
    // Lists the printers `lister` gives (a fake one in tests).
    explicit PrintersModel(platform::PrinterLister lister, QObject* parent = nullptr);

    QString defaultName() const { return m_defaultName; }
    void setDefaultName(const QString& name);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void defaultNameChanged();

private slots:
    void updateList();

private:
    platform::PrinterLister m_lister;
    QTimer* m_timer = nullptr;
    QList<platform::PrinterDescription> m_rows;
    QString m_defaultName;
};
