#include "app/devices/ConnectMode.h"

// QML receives modes from getMode; having a parent keeps them out of reach
// of the script engine's garbage collector.
ConnectMode::ConnectMode(const Fields& fields, QObject* parent) : QObject(parent), m_fields(fields) {}
