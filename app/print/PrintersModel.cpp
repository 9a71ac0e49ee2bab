#include "app/print/PrintersModel.h"

#include <QTimer>

#include <algorithm>

namespace {

int compareNames(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

} // namespace

PrintersModel::PrintersModel(QObject* parent) : PrintersModel(platform::availablePrinters, parent) {}

PrintersModel::PrintersModel(platform::PrinterLister lister, QObject* parent)
    : QAbstractListModel(parent)
    , m_lister(std::move(lister))
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &PrintersModel::updateList);
    updateList();
    m_timer->start(2000);
}

void PrintersModel::setDefaultName(const QString& name)
{
    if (name == m_defaultName)
        return;
    m_defaultName = name;
    emit defaultNameChanged();
    updateList();
}

int PrintersModel::rowCount(const QModelIndex&) const { return int(m_rows.size()); }

QVariant PrintersModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const platform::PrinterDescription& row = m_rows.at(index.row());
    switch (role) {
    case PrinterNameRole:
        return row.printerName;
    case Qt::DisplayRole:
    case Qt::EditRole:
    case DescriptionRole:
        if (row.location.isEmpty())
            return row.description;
        return row.description + QStringLiteral(" [%1]").arg(row.location);
    case MakeAndModelRole:
        return row.makeAndModel;
    case LocationRole:
        return row.location;
    default:
        qWarning("PrintersModel: unrecognized role");
        return {};
    }
}

QVariant PrintersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case DescriptionRole:
        return QStringLiteral("Name");
    case PrinterNameRole:
        return QStringLiteral("Printer Name");
    case MakeAndModelRole:
        return QStringLiteral("Make and Model");
    case LocationRole:
        return QStringLiteral("Location");
    default:
        return {};
    }
}

QHash<int, QByteArray> PrintersModel::roleNames() const
{
    return {
        {PrinterNameRole, "printerName"},
        {DescriptionRole, "description"},
        {MakeAndModelRole, "makeAndModel"},
        {LocationRole, "location"},
    };
}

void PrintersModel::updateList()
{
    QList<platform::PrinterDescription> fresh;
    fresh.append({QString(), QStringLiteral("Oscillarium\u2122 Software Print to PDF"), QStringLiteral("PDF Writer"),
                  QString()});
    const QList<platform::PrinterDescription> installed = m_lister ? m_lister() : QList<platform::PrinterDescription>();
    bool defaultInstalled = false;
    for (const platform::PrinterDescription& printer : installed) {
        fresh.append(printer);
        if (printer.printerName == m_defaultName)
            defaultInstalled = true;
    }
    if (!m_defaultName.isEmpty() && !defaultInstalled)
        fresh.append({m_defaultName, m_defaultName, QStringLiteral("Unknown model"), QStringLiteral("Not found")});
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const auto& a, const auto& b) { return compareNames(a.printerName, b.printerName) < 0; });

    // Rows whose printer is gone leave one by one.
    for (qsizetype j = 0; j < m_rows.size();) {
        const QString& name = m_rows.at(j).printerName;
        const bool stays = std::any_of(fresh.cbegin(), fresh.cend(),
                                       [&](const auto& p) { return compareNames(p.printerName, name) == 0; });
        if (stays) {
            ++j;
            continue;
        }
        beginRemoveRows(QModelIndex(), int(j), int(j));
        m_rows.removeAt(j);
        endRemoveRows();
    }

    // New printers come in one by one at their sorted place; rows that stay
    // keep their texts.
    for (const platform::PrinterDescription& printer : fresh) {
        qsizetype k = 0;
        while (k < m_rows.size() && compareNames(m_rows.at(k).printerName, printer.printerName) < 0)
            ++k;
        if (k < m_rows.size() && compareNames(m_rows.at(k).printerName, printer.printerName) == 0)
            continue;
        beginInsertRows(QModelIndex(), int(k), int(k));
        m_rows.insert(k, printer);
        endInsertRows();
    }
}
