/*
 * Wraps a std::recursive_mutex with a label copied into a fixed array; a null label gives an empty
 * one.
 */
#include "core/io/Mutex.h"

namespace kest {

Mutex::Mutex(const char* label)
{
    int n = 0;
    if (label != nullptr) {
        while (n < kMaxLabel && label[n] != '\0') {
            label_[n] = label[n];
            ++n;
        }
    }
    label_[n] = '\0';
}

void Mutex::lock() { mutex_.lock(); }

void Mutex::unlock() { mutex_.unlock(); }

bool Mutex::tryLock() { return mutex_.try_lock(); }

} // namespace kest
