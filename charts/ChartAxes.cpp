#include "charts/ChartAxes.h"

#include <QAbstractAxis>
#include <QCategoryAxis>
#include <QLogValueAxis>
#include <QValueAxis>

QAbstractAxis* makeChartAxis(ChartAxisKind kind, const QString& labelFormat, const QAbstractAxis* lookFrom,
                             bool withVisibility, QObject* parent)
{
    QAbstractAxis* axis = nullptr;
    if (kind == ChartAxisKind::Log) {
        auto* a = new QLogValueAxis();
        a->setLabelFormat(labelFormat);
        a->setBase(10.0);
        a->setMinorTickCount(-1);
        axis = a;
    } else {
        QValueAxis* a = nullptr;
        if (kind == ChartAxisKind::Labelled) {
            auto* labelled = new QCategoryAxis();
            labelled->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
            a = labelled;
        } else {
            a = new QValueAxis();
        }
        a->setLabelFormat(labelFormat);
        a->setTickAnchor(0.0);
        a->setTickInterval(1.0);
        a->setTickType(QValueAxis::TicksDynamic);
        axis = a;
    }
    axis->setShadesVisible(false);
    if (lookFrom != nullptr) {
        axis->setLinePenColor(lookFrom->linePenColor());
        axis->setLabelsColor(lookFrom->labelsColor());
        axis->setLabelsFont(lookFrom->labelsFont());
        axis->setGridLinePen(lookFrom->gridLinePen());
        axis->setMinorGridLinePen(lookFrom->minorGridLinePen());
        axis->setTitleBrush(lookFrom->titleBrush());
        axis->setTitleFont(lookFrom->titleFont());
        axis->setTitleText(lookFrom->titleText());
        if (withVisibility) {
            axis->setLabelsVisible(lookFrom->labelsVisible());
            axis->setTitleVisible(lookFrom->isTitleVisible());
        }
    }
    axis->setParent(parent);
    return axis;
}

Span fitSpan(double start, double width, double lo, double hi)
{
    if (start < lo)
        start = lo;
    if (start + width > hi) {
        start = hi - width;
        if (start < lo) {
            width -= lo - start;
            start = lo;
        }
    }
    return {start, width};
}
