#pragma once
// The library's recursive mutex (the settings store holds one labelled
// "NVDB"). The owning thread may lock it again; every lock needs its unlock
// before another thread gets it. Private to the process.

#include "core/io/Synchronized.h"

#include <mutex>

namespace kest {

class Mutex final : public Synchronized
{
public:
    // The label only identifies the mutex; at most 15 characters are kept.
    explicit Mutex(const char* label);
    ~Mutex() override = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() override;
    void unlock() override;
    // Takes the mutex when that needs no waiting (always for its owner).
    bool tryLock();

    const char* label() const { return label_; }

    static constexpr int kMaxLabel = 15;

private:
    char label_[kMaxLabel + 1];
    std::recursive_mutex mutex_;
};

} // namespace kest
