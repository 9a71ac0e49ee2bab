#pragma once

// One print: renders an image with its label and the two logos onto one
// page of a printer or a PDF file, on a pool thread. The job shares nothing
// with other jobs; it reports to its manager only through queued calls.

#include <QFont>
#include <QImage>
#include <QRunnable>
#include <QString>

class PrintManager;

class PrintJob : public QRunnable
{
public:
    struct Content {
        QString name;        // the PDF file when printing to PDF, else the printer; carried by the signals
        QString printerName; // empty selects the PDF writer
        QString fileName;    // the PDF file
        QImage image;
        QString label; // lines separated by LF
        QFont font;    // the font of the label lines
    };

    PrintJob(PrintManager* manager, qint64 number, Content content);

    qint64 number() const { return m_number; }

    void run() override;

private:
    // Renders the page; gives the reason when it could not.
    QString render();

    PrintManager* m_manager;
    qint64 m_number;
    Content m_content;
};
