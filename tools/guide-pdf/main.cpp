// guide-pdf: the user's guide, written in Markdown, as a PDF file.
//
//   guide-pdf --output FILE --title TEXT [--define NAME=VALUE]... CHAPTER.md...
//
// The chapters are read in the order given; "@NAME@" in them becomes VALUE.
// The first level-1 heading is the title page; every further one begins a
// numbered chapter on a new page, and a table of contents follows the title
// page. Pictures are found beside the chapters. The file appears only when
// the whole guide was written; exit status 0, else 1 (with the reason), 2
// for bad arguments.

#include "GuideDocument.h"
#include "GuidePdf.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: guide-pdf --output FILE --title TEXT [--define NAME=VALUE]... CHAPTER.md...\n", stderr);
    return 2;
}

int failed(const QString& text)
{
    std::fprintf(stderr, "guide-pdf: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A build step: no display, whatever the environment offers, and a
    // runtime folder of its own where the build gives none (Qt warns).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeFolder;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeFolder.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    QGuiApplication application(argc, argv);

    QString output;
    QString title;
    QMap<QString, QString> defines;
    QStringList chapters;
    const QStringList arguments = application.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--output") && hasValue) {
            output = arguments.at(++i);
        } else if (argument == QLatin1String("--title") && hasValue) {
            title = arguments.at(++i);
        } else if (argument == QLatin1String("--define") && hasValue) {
            const QString definition = arguments.at(++i);
            const qsizetype equals = definition.indexOf(QLatin1Char('='));
            if (equals <= 0)
                return usage();
            defines.insert(definition.left(equals), definition.mid(equals + 1));
        } else if (argument.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            chapters.append(argument);
        }
    }
    if (output.isEmpty() || title.isEmpty() || chapters.isEmpty())
        return usage();

    GuideDocument guide;
    if (!guide.load(chapters, defines, guidepdf::textWidth()))
        return failed(guide.errorString());
    const QString partial = output + QStringLiteral(".part");
    QString error;
    if (!guidepdf::write(guide, partial, title, &error)) {
        QFile::remove(partial);
        return failed(error);
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output))
        return failed(QStringLiteral("cannot move %1 to %2").arg(partial, output));
    return 0;
}
