#include "app/print/PrintManager.h"

#include "app/print/PrintJob.h"
#include "app/Theme.h"

#include <QDir>
#include <QImage>
#include <QThreadPool>

PrintManager::PrintManager(QObject* parent) : QObject(parent) {}

PrintManager::~PrintManager()
{
    // Jobs post their signals to this object; none may still run once it is gone.
    if (m_pool)
        m_pool->waitForDone();
}

QString PrintManager::defaultPrinter() const
{
    return m_sources.defaultPrinter ? m_sources.defaultPrinter() : QString();
}

QString PrintManager::userFolder() const { return m_sources.userFolder ? m_sources.userFolder() : QDir::homePath(); }

void PrintManager::print(const QVariant& image, const QString& label, const QString& suggestedFilename)
{
    if (!m_pool) {
        m_pool = new QThreadPool(this);
        m_pool->setMaxThreadCount(5);
    }

    const QString printerName = defaultPrinter();

    QString fileName = suggestedFilename;
    if (QDir::isRelativePath(fileName))
        fileName = userFolder() + QDir::separator() + fileName;
    if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");

    if (printerName.isEmpty()) {
        platform::SaveFileRequest request;
        request.title = QStringLiteral("Save as PDF...");
        request.path = fileName;
        request.nameFilters = QStringLiteral("PDF Files (*.pdf);;All Files (*)");
        const QString chosen = m_chooser ? m_chooser(request) : platform::chooseSaveFile(request);
        if (chosen.isEmpty())
            return;
        fileName = chosen;
    }

    PrintJob::Content content;
    content.name = printerName.isEmpty() ? fileName : printerName;
    content.printerName = printerName;
    content.fileName = fileName;
    content.label = label;
    // A QImage is taken as it is; anything else through Qt's conversions,
    // and what does not convert prints as a null image.
    content.image = image.value<QImage>();
    // The font is taken here, on the GUI thread, where the theme's fonts live.
    content.font = Theme::H3Font();

    m_pool->start(new PrintJob(this, ++m_jobCount, std::move(content)), 0);
}
