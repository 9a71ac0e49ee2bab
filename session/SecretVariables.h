#pragma once

// The session variables that scripts may write but never read back. Any
// script, pack modules included, can name any session, so a readable device
// password would be every script's to take. The device connection and the
// pages' variable elements read the table directly and are not affected.

#include <QString>

// Whether the session variable of that name is secret ("connection.password").
bool isSecretVariable(const QString& name);
