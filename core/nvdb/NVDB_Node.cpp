// The settings store's node: sorted children and attributes.
#include "core/nvdb/NVDB_Node.h"

#include <algorithm>
#include <cstring>

namespace kest {
namespace {

// Arrays start with room for 8 and grow by a third when full.
template <class T>
void makeRoom(std::vector<T>& v)
{
    // Reserving here, before the caller's insert, sets the growth rule: an empty or small array
    // goes straight to 8 slots, and a full one of 8 grows to 10, then 13, then 17 (times 4/3,
    // rounded down).
    if (v.size() == v.capacity())
        v.reserve(v.capacity() < 8 ? 8 : v.capacity() * 4 / 3);
}

// These overloads let lowerBound search both arrays; a child keeps its name's text in a view,
// while an attribute's text is taken from its name value on each call.
std::string_view textOf(const NVDB_Child& c) { return c.text; }
std::string_view textOf(const NVDB_Attribute& a) { return nvdbText(a.name); }

// Index of the first entry whose name is not below name.
template <class T>
size_t lowerBound(const std::vector<T>& v, std::string_view name)
{
    // Binary search: entries before lo compare below name and entries from hi on do not, so the
    // result is where name sits or would be inserted. For names {"a", "c"}, "b" gives 1; a name
    // above all gives size().
    size_t lo = 0, hi = v.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compareName(name, textOf(v[mid])) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

// Bytes compare as unsigned, so 0x80 and above sort after ASCII; when one name is a prefix of the
// other, the shorter sorts first ("ab" before "abc").
int compareName(std::string_view a, std::string_view b)
{
    // Names are short: a plain loop beats a call to memcmp.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareName(std::string_view name, const Value& text) { return compareName(name, nvdbText(text)); }

NVDB_Node* NVDB_Node::child(std::string_view key) const
{
    const size_t i = lowerBound(children, key);
    // The index is only a match when the name there compares equal; otherwise the key is absent.
    if (i < children.size() && compareName(key, children[i].text) == 0)
        return children[i].node.get();
    return nullptr;
}

// created is only written when a node is inserted, never reset to false when the child already
// exists, so the caller must set it beforehand.
NVDB_Node* NVDB_Node::addChild(std::string_view key, bool& created)
{
    const size_t i = lowerBound(children, key);
    if (i < children.size() && compareName(key, children[i].text) == 0)
        return children[i].node.get();
    auto node = std::make_unique<NVDB_Node>();
    node->parent = this;
    node->name = Value::makeString(key.data(), int(key.size()));
    // The node lives on the heap, so this pointer stays valid when inserting later moves the
    // entries of children.
    NVDB_Node* result = node.get();
    makeRoom(children);
    // The name is read out before node is moved into the entry, after which node is null.
    const Value nodeName = node->name;
    children.insert(children.begin() + ptrdiff_t(i), NVDB_Child{nodeName, nvdbText(nodeName), std::move(node)});
    created = true;
    return result;
}

const NVDB_Attribute* NVDB_Node::attribute(std::string_view key) const
{
    const size_t i = lowerBound(attributes, key);
    if (i < attributes.size() && compareName(key, textOf(attributes[i])) == 0)
        return &attributes[i];
    return nullptr;
}

// The reference points into attributes and is valid only until the next insertion into that array.
NVDB_Attribute& NVDB_Node::addAttribute(std::string_view key)
{
    const size_t i = lowerBound(attributes, key);
    if (i < attributes.size() && compareName(key, textOf(attributes[i])) == 0)
        return attributes[i];
    makeRoom(attributes);
    auto it = attributes.insert(attributes.begin() + ptrdiff_t(i),
                                NVDB_Attribute{Value::makeString(key.data(), int(key.size())), Value(), false});
    return *it;
}

// The root contributes nothing, and a "." comes before each name whose parent is not the root. For
// root, app, autoSave: 8 + 1 for autoSave and 3 for app, so 12 ("app.autoSave"). No NUL is
// written, and nothing at all when the length exceeds capacity.
int NVDB_Node::keyText(char* out, int capacity) const
{
    int length = 0;
    for (const NVDB_Node* n = this; n->parent != nullptr; n = n->parent)
        length += n->name.size() + (n->parent->parent != nullptr ? 1 : 0);
    if (length > capacity)
        return length;
    // Fill from the end: this node's name last.
    int end = length;
    for (const NVDB_Node* n = this; n->parent != nullptr; n = n->parent) {
        const int size = n->name.size();
        end -= size;
        std::memcpy(out + end, n->name.chars(), size_t(size));
        if (n->parent->parent != nullptr)
            out[--end] = '.';
    }
    return length;
}

} // namespace kest
