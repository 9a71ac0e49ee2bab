#pragma once
// The lock interface shared by streams and the library mutex. Streams do not
// lock themselves; callers that share one lock it around their work.

namespace kest {

class Synchronized
{
public:
    virtual ~Synchronized() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

} // namespace kest
