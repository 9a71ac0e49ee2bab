/*
 * Decides whether a session variable is secret by exact, case-sensitive lookup in a fixed name
 * list.
 */
#include "session/SecretVariables.h"

#include <QStringList>

bool isSecretVariable(const QString& name)
{
    static const QStringList kSecretNames{QStringLiteral("connection.password")};
    return kSecretNames.contains(name);
}
