#pragma once

// The sqlite3 command-line program as an independent peer: it reads the
// files the store writes and writes the fixtures the store reads.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct SqliteCli {
    // Runs the SQL on the file and returns what the program printed, with
    // the trailing newline removed; a failure of the program itself (not a
    // failing statement) shows as "<exit N: stderr>".
    static QString run(const QString& path, const QString& sql)
    {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
        cli.write(sql.toUtf8());
        cli.closeWriteChannel();
        if (!cli.waitForFinished(30000))
            return QStringLiteral("<timed out>");
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        if (cli.exitCode() != 0 || !err.isEmpty())
            return QStringLiteral("<exit %1: %2>").arg(cli.exitCode()).arg(err.trimmed());
        return out.endsWith(QLatin1Char('\n')) ? out.chopped(1) : out;
    }
};
