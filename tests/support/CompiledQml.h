// The program compiles its QML documents into itself at build time, and that
// compiled code is what users run. One environment variable makes Qt ignore
// it and compile the documents from their text instead, which can behave
// differently; a test run that way proves nothing about the program as it
// ships, so the test mains and the program driver refuse such an environment.

#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace compiledqml {

inline constexpr char kSwitchOff[] = "QML_DISABLE_DISK_CACHE";

// Why a run in `environment` would not run the compiled QML; empty when it would.
inline QString refusal(const QProcessEnvironment& environment)
{
    const QString name = QString::fromLatin1(kSwitchOff);
    if (!environment.contains(name))
        return QString();
    return QStringLiteral("%1=%2 is set: Qt would compile the QML from its text and not run the code "
                          "compiled into the program; unset it")
        .arg(name, environment.value(name));
}

inline QString refusal() { return refusal(QProcessEnvironment::systemEnvironment()); }

} // namespace compiledqml
