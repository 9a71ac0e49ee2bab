#pragma once
// One node of the settings store's tree (the store's own code only). A node
// owns its attributes and children, both kept in ascending byte order of
// their names and found by binary search. Nodes are never removed while the
// store lives, so pointers to them stay valid across handler and listener
// calls that add further nodes; positions in the arrays do not.

#include "core/value/Value.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kest {

// The characters of a text value, as the store compares and keys them.
inline std::string_view nvdbText(const Value& text) { return {text.chars(), size_t(text.size())}; }

struct NVDB_Attribute {
    Value name;
    Value value;
    bool persist = false;
};

struct NVDB_Node;

struct NVDB_Child {
    Value name;
    std::string_view text; // name's bytes, which live as long as name
    std::unique_ptr<NVDB_Node> node;
};

struct NVDB_Node {
    NVDB_Node* parent = nullptr;
    Value name;
    Value value;
    bool persist = false;
    std::vector<NVDB_Attribute> attributes;
    // Copies of the attributes that get and set consult on every call, so
    // that neither searches the attribute array for them.
    Value defaultValue;
    Value indirect;
    Value indirectValue;
    Value onRead;
    Value onUpdate;
    Value onWrite;
    bool readOnly = false;
    uint32_t validatorMask = 0; // bit i: the attribute of validator i holds a non-null value
    std::vector<NVDB_Child> children;

    NVDB_Node* child(std::string_view key) const;
    // The child of that name, created (all else empty) when missing.
    NVDB_Node* addChild(std::string_view key, bool& created);

    // The attribute of that name, or null when absent.
    const NVDB_Attribute* attribute(std::string_view key) const;
    // The attribute of that name, inserted holding null when missing.
    NVDB_Attribute& addAttribute(std::string_view key);

    // The key text: the names from the top, joined by "." (the root's is
    // empty). Writes at most capacity bytes; returns the full length.
    int keyText(char* out, int capacity) const;
};

// Compares two names byte by byte, as unsigned bytes (the order of
// Value::compare for these texts): negative, 0 or positive.
int compareName(std::string_view a, std::string_view b);
int compareName(std::string_view name, const Value& text);

} // namespace kest
