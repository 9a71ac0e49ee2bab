#pragma once

// The command line of devcli:
//   devcli --address ADDR [--hint N] [--factory] [--log-comms] [--json] [--params] [--poll]
//          [--command TEXT]... [--meta NAME[=JSONARGS]]... [--set NAME=VALUE]...
//          [--timeout S] [--abort-after S]
// --abort-after aborts a request still running after S seconds (default
// 120), as the user's abort would.
// Requests (--poll, --command, --meta, --set) run in the order given.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace devcli {

struct Request {
    enum Kind { Poll, Command, Meta, Set } kind = Poll;
    QString name;              // command text, meta command or parameter name
    QList<QVariant> arguments; // meta arguments; the one value of a write
};

struct Arguments {
    QString address;
    unsigned hint = 47;
    bool factory = false;
    bool logComms = false; // the session variable "connection.logComms"
    bool json = false;
    bool params = false;
    QList<Request> requests;
    double timeoutSeconds = 0;
    double abortAfterSeconds = 120;
};

// False with the reason in error for anything that does not read.
bool parseArguments(const QStringList& words, Arguments& out, QString& error);

// A JSON literal (number, string, boolean, list, object, null) as a
// variant; false when the text is no literal.
bool parseLiteral(const QString& text, QVariant& out);

QString usage();

} // namespace devcli
