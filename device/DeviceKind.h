#pragma once

// The kinds of device a connection may be detected as, as a bit mask: the
// detect hint a user or a connection mode gives ("connection.detectHint"),
// and the kinds each detection step applies to.

namespace DeviceKind {

inline constexpr unsigned Nimb = 1;
// Older units of the Nimb family: recognised, then refused.
inline constexpr unsigned Legacy = 2;
inline constexpr unsigned T3 = 4;
inline constexpr unsigned Tarn = 8;
// No device protocol: a raw terminal.
inline constexpr unsigned Terminal = 16;
inline constexpr unsigned Tessel3 = 32;
// Every kind but Terminal: a terminal is only ever asked for by name.
inline constexpr unsigned Any = Nimb | Legacy | T3 | Tarn | Tessel3;

static_assert(Any == 47);

} // namespace DeviceKind
