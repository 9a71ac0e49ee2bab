/*
 * Recursive walks over a value that decide whether a fuzz target may compare it with a copy read
 * back from its text or binary form. One looks for functions and errors, the other for map keys
 * that are not strings.
 */
#include "fuzz/FuzzCheck.h"

#include "core/value/ValueObjects.h"

namespace fuzz {

bool comparable(const kest::Value& value)
{
    if (value.tag() == kest::Value::TagFunction || value.tag() == kest::Value::TagError)
        return false;
    if (value.isList()) {
        // List items are indexed from 1 to size.
        for (int i = 1; i <= value.size(); ++i)
            if (!comparable(value.at(i)))
                return false;
    }
    if (value.isMap()) {
        const kest::MapObject* m = kest::mapObject(value);
        for (int64_t i = 0; i < m->count; ++i)
            if (!comparable(m->pairs[i].key) || !comparable(m->pairs[i].value))
                return false;
    }
    return true;
}

bool stringKeysOnly(const kest::Value& value)
{
    if (value.isList()) {
        for (int i = 1; i <= value.size(); ++i)
            if (!stringKeysOnly(value.at(i)))
                return false;
    }
    if (value.isMap()) {
        const kest::MapObject* m = kest::mapObject(value);
        for (int64_t i = 0; i < m->count; ++i)
            if (!m->pairs[i].key.isString() || !stringKeysOnly(m->pairs[i].value))
                return false;
    }
    if (value.isFunction()) {
        for (int i = 0; i < value.constantCount(); ++i)
            if (!stringKeysOnly(value.constants()[i]))
                return false;
        // A function has maxArgs - minArgs default arguments, indexed from 0, and these are walked
        // as well as its constants.
        for (int i = 0; i < value.maxArgs() - value.minArgs(); ++i)
            if (!stringKeysOnly(value.defaultArgument(i)))
                return false;
    }
    return true;
}

} // namespace fuzz
