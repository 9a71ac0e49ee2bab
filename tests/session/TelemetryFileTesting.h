#pragma once

// Small helpers of the telemetry file tests: file bytes, units, progress
// signals and the command-line tools the tests run as the other side.

#include "core/units/Unit.h"
#include "core/value/Value.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <cstring>

namespace telemetryfiles {

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A map key, as the readers look keys up.
inline kest::Value key(const char* text) { return kest::Value::fromStatic(text); }

inline kest::Unit unit(const char* text)
{
    kest::Unit u;
    kest::Unit::parse(text, int(std::strlen(text)), u);
    return u;
}

inline QList<double> progressOf(const QSignalSpy& spy)
{
    QList<double> values;
    for (const QList<QVariant>& call : spy)
        values.append(call.at(0).toDouble());
    return values;
}

struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs a program with its arguments and, when given, its standard input.
inline ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    ProgramRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace telemetryfiles
