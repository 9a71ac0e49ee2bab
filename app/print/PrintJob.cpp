#include "app/print/PrintJob.h"

#include "app/print/PrintManager.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// The size `source` takes when scaled, keeping its aspect ratio, to the
// given height or width (the other side rounded down, at least 1).
QSize sizeForHeight(QSize source, int height)
{
    if (source.isEmpty())
        return {};
    return {qMax(1, int(qint64(source.width()) * height / source.height())), height};
}

QSize sizeForWidth(QSize source, int width)
{
    if (source.isEmpty())
        return {};
    return {width, qMax(1, int(qint64(source.height()) * width / source.width()))};
}

} // namespace

PrintJob::PrintJob(PrintManager* manager, qint64 number, Content content)
    : m_manager(manager)
    , m_number(number)
    , m_content(std::move(content))
{}

void PrintJob::run()
{
    PrintManager* manager = m_manager;
    const QString name = m_content.name;
    QMetaObject::invokeMethod(
        manager, [manager, name] { emit manager->jobStarted(name); }, Qt::QueuedConnection);

    const QString reason = render();

    if (reason.isEmpty())
        QMetaObject::invokeMethod(
            manager, [manager, name] { emit manager->jobCompleted(name); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            manager, [manager, name, reason] { emit manager->jobFailed(name, reason); }, Qt::QueuedConnection);
}

QString PrintJob::render()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(m_content.printerName);
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setOutputFileName(m_content.fileName);

    // Without a print service Qt keeps the PDF writer for any printer name;
    // a named printer that did not take is as invalid as an unknown one.
    if (!printer.isValid() || printer.printerName() != m_content.printerName) {
        const QString reason = QStringLiteral("Invalid printer: %1").arg(m_content.printerName);
        qWarning("Invalid printer: %s", m_content.printerName.toUtf8().constData());
        return reason;
    }

    const QImage& image = m_content.image;
    printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&printer)) {
        qWarning("Print failed");
        return QStringLiteral("Print failed");
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The page in the painter's coordinates, and its resolution.
    const int W = painter.window().width();
    const int H = painter.window().height();
    const double ppi = W / printer.pageRect(QPrinter::Inch).width();
    const int band = int(ppi * 0.5); // the logo band: half an inch

    // The label lines at the bottom left, in the theme's heading font; the
    // bottom area is as high as the lines, at least as high as the band.
    painter.setFont(m_content.font);
    const QStringList lines = m_content.label.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    const qsizetype n = lines.size();
    const int lineSpacing = painter.fontMetrics().lineSpacing();
    const int bottom = std::max(int(n * lineSpacing), band);

    // The images are drawn into their target rectangles rather than scaled
    // to device pixels first: at printer resolution a page-wide bitmap takes
    // hundreds of megabytes, and the printer (or PDF viewer) scales as well.
    const QImage productLogo(QStringLiteral(":/images/oscillarium-color-800.png"));
    const QSize productSize = sizeForHeight(productLogo.size(), band);
    painter.drawImage(QRect(QPoint(W - productSize.width(), H - band), productSize), productLogo);

    const QImage makerLogo(QStringLiteral(":/images/zelq-redblack-360.png"));
    const QSize makerSize = sizeForWidth(makerLogo.size(), productSize.width());
    const int makerX = W - productSize.width() - int(ppi * 0.1) - makerSize.width();
    const int makerY = H - band + (band - makerSize.height()) / 2;
    painter.drawImage(QRect(QPoint(makerX, makerY), makerSize), makerLogo);

    // The image fills the width or the height above the bottom area, keeping
    // its aspect ratio, centred at the top, a fifth of an inch clear of the
    // bottom area.
    if (!image.isNull()) {
        const QSize box(W, H - bottom - int(ppi * 0.2));
        const QSize fitted = image.size().scaled(box, Qt::KeepAspectRatio);
        if (!fitted.isEmpty())
            painter.drawImage(QRect(QPoint(int((W - fitted.width()) * 0.5), 0), fitted), image);
    }

    for (qsizetype i = 0; i < n; ++i)
        painter.drawText(QPoint(0, int(H - double(lineSpacing) * (n - i))), lines.at(i));

    if (!painter.end()) {
        qWarning("Print failed");
        return QStringLiteral("Print failed");
    }
    return {};
}
