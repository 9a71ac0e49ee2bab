#pragma once

// How long a test waits for a state before it gives up. A limit is reached
// only when the state never comes, so it may be generous: a sanitized
// build runs several times slower than a plain one, and a busy machine
// slows it again. Waits that are meant to see nothing (a message that must
// not come) keep their own short time and do not use this.

namespace waitlimit {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kFactor = 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kFactor = 6;
#else
inline constexpr int kFactor = 1;
#endif
#else
inline constexpr int kFactor = 1;
#endif

} // namespace waitlimit

// The limit of a wait that takes plainMs in a plain build on an idle machine.
constexpr int waitLimitMs(int plainMs) { return plainMs * waitlimit::kFactor; }
