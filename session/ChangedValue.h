#pragma once

// For the view objects whose setters signal only real changes.

namespace session {

// Stores value into field; true when it differed.
template <class T>
bool storeChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace session
