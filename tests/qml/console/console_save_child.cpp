// Saves a session log of many long entries to the file named first and
// says by its exit code whether the save reported success (0) or failure
// (1): the save test runs it under a file-size limit.
//
// Usage: console_save_child FILE ENTRIES

#include "session/Session.h"
#include "session/SessionLog.h"

#include <QCoreApplication>
#include <QString>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    qInstallMessageHandler(quiet); // the log echoes every entry
    Session session(1);
    const int entries = QString::fromLocal8Bit(argv[2]).toInt();
    for (int i = 0; i < entries; ++i)
        session.log()->append(QStringLiteral("entry %1 ").arg(i) + QString(200, QLatin1Char('x')), 0, 2);
    return session.log()->saveToFile(QString::fromLocal8Bit(argv[1]), 3, false) ? 0 : 1;
}
