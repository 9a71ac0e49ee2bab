#pragma once
// The device database: what the program knows about device families, kept as
// entries (dotted names such as "products.name") that each hold several
// variants of a value, every variant guarded by tag filters over a device's
// properties ("dev", "app", "ver", "factory", ...). A caller names an entry,
// hands over its device's tags and receives a deep copy of the most specific
// variant whose filters all accept them.
//
// Entries sit in segments: one per device-support pack, named after it, and
// the default segment "". A lookup in a pack's segment falls back to the
// default one. A database only grows; nothing is ever removed.
//
// Plain C++ (no Qt), so that device threads, scripts and the sanitizer build
// all use the same code. Every operation holds the database's one lock for its
// whole duration (loadFile for each definition it stores: the Kcl reader runs
// outside it); no caller code runs under it.

#include "core/value/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// White space as the device database's texts count it: the C locale's, in
// any locale.
inline bool isTdbSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One condition on one tag value.
class TagFilter
{
public:
    // The numbers order the kinds by specificity (see ranksBelow).
    enum Kind : int {
        Wildcard = 0,     // "*" and "?" with at most three "*"
        Version = 1,      // ">V1.2" at least, "<V1.2" below
        Alternatives = 2, // "a|b|c", each alternative matched whole
        Exact = 3,        // byte-wise equality
    };

    // Exact with the empty text: accepts only the empty value.
    TagFilter() = default;

    // The first rule that applies decides the kind: any "*" or "?" makes a
    // wildcard (four or more "*" an exact filter instead); a "|" makes
    // alternatives, written "|a|b|"; ">V"/"<V" (either case of "v") followed
    // by at least one character makes a version filter; all else is exact.
    static TagFilter parse(std::string_view text);

    bool matches(std::string_view value) const;
    // The version comparison on its own: components split at ".", read as
    // decimal numbers and compared from the left; a value's leading non-digit
    // (the "V" of "V1.2") is skipped. An empty value, a component without
    // digits or one beyond the int32 range never matches.
    bool matchesVersion(std::string_view value) const;
    // True when this filter is less specific than the other.
    bool ranksBelow(const TagFilter& other) const;

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    uint64_t starCount() const { return starCount_; }
    uint64_t questionCount() const { return questionCount_; }
    // "|" of alternatives (normalised text), "." of a version, else 0.
    uint64_t separatorCount() const { return separatorCount_; }

private:
    bool matchesAlternative(std::string_view value) const;

    Kind kind_ = Exact;
    std::string text_;
    uint64_t starCount_ = 0;
    uint64_t questionCount_ = 0;
    uint64_t separatorCount_ = 0;
};

class TagDB
{
public:
    // The tags of a query (tag name to value) and the filter texts of an
    // addition (tag name to filter text): UTF-8 byte strings, ordered by name.
    using Tags = std::map<std::string, std::string, std::less<>>;

    // The filters of a variant by tag name.
    using Filters = std::map<std::string, TagFilter, std::less<>>;

    struct Variant {
        Filters filters;
        kest::Value value; // owned: a deep copy nobody else holds

        // Every filter finds its tag in the query and accepts its value;
        // tags the variant does not name are ignored.
        bool matches(const Tags& tags) const;
        // True when this (new) variant takes precedence over the existing
        // one: more filters, or with as many, more of the paired filters
        // more specific than their partners. A tie does not outrank.
        bool outranks(const Variant& existing) const;
    };

    // Each entry's variants in rank order, most specific first.
    using Segment = std::map<std::string, std::vector<Variant>, std::less<>>;

    TagDB();
    TagDB(const TagDB&) = delete;
    TagDB& operator=(const TagDB&) = delete;

    // Parses every filter text, stores a deep copy of the value and inserts
    // the variant at its rank: behind every variant it does not outrank, so
    // that of two equally specific ones the first added wins.
    void add(std::string_view segment, std::string_view name, const Tags& filters, const kest::Value& value);

    // Searches the named segment, then the default one: the first variant in
    // rank order that matches wins and a deep copy of its value goes to out.
    // The named segment's entry decides before the default one is consulted.
    // False, and out untouched, when nothing matches.
    bool lookup(std::string_view segment, std::string_view name, const Tags& tags, kest::Value& out) const;
    // The value lookup finds, else a deep copy of the fallback.
    kest::Value get(std::string_view segment, std::string_view name, const Tags& tags,
                    const kest::Value& fallback) const;
    // The same on the default segment.
    kest::Value get(std::string_view name, const Tags& tags, const kest::Value& fallback) const;

    // Adds the entry names of the named and the default segment that the
    // wildcard pattern matches; out is not emptied first.
    void keys(std::string_view segment, std::string_view pattern, std::set<std::string>& out) const;
    // The tag names any variant of the entry uses, in the named segment only
    // (no fallback). False, and out untouched, when segment or entry is
    // missing; otherwise out is replaced.
    bool tags(std::string_view segment, std::string_view name, std::set<std::string>& out) const;

    // Loads one device database file (and the files it includes) into the
    // segment; returns the list of error texts, empty on success. A file that
    // cannot be read gives the empty list.
    kest::Value loadFile(std::string_view segment, const std::string& path);

private:
    friend class TdbLoader;

    // Takes over a variant whose value nobody else holds (the loader's fresh
    // parse results need no second copy).
    void insert(std::string_view segment, std::string_view name, Variant&& variant);
    const Variant* find(const Segment* segment, std::string_view name, const Tags& tags) const;
    const Segment* segmentNamed(std::string_view name) const;

    // Non-recursive. Lookups share it, additions hold it alone, and a waiting
    // addition goes before later lookups (device threads looking up all the
    // time must not starve it).
    class Lock;
    std::shared_ptr<Lock> lock_;
    std::map<std::string, std::shared_ptr<Segment>, std::less<>> segments_;
};
