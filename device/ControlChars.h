#pragma once

// The printable form of device traffic, as the connections and the device
// families write it into the session log: the usual control bytes by name in
// angle brackets ("<CR>", "<LF>", "<NUL>" ...), printable ASCII as it is, and
// every other byte as "<0x" and its value in lower-case hex without leading
// zeros and ">" ("<0x7f>", "<0x5>").

#include <QByteArray>

QByteArray escapeControlChars(const QByteArray& bytes);
