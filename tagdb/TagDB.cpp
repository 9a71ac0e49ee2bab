#include "tagdb/TagDB.h"

#include "core/value/Wildcard.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

// ---- TagFilter ----

TagFilter TagFilter::parse(std::string_view text)
{
    TagFilter f;
    f.text_.assign(text);
    f.starCount_ = uint64_t(std::count(text.begin(), text.end(), '*'));
    f.questionCount_ = uint64_t(std::count(text.begin(), text.end(), '?'));
    if (f.starCount_ + f.questionCount_ > 0) {
        // Many stars usually mean a literal text (a mask, a separator line),
        // not a pattern.
        f.kind_ = f.starCount_ <= 3 ? Wildcard : Exact;
    } else if (text.find('|') != std::string_view::npos) {
        f.kind_ = Alternatives;
        if (f.text_.front() != '|')
            f.text_.insert(f.text_.begin(), '|');
        if (f.text_.back() != '|')
            f.text_.push_back('|');
        f.separatorCount_ = uint64_t(std::count(f.text_.begin(), f.text_.end(), '|'));
    } else if (text.size() >= 3 && (text[0] == '>' || text[0] == '<') && (text[1] == 'V' || text[1] == 'v')) {
        f.kind_ = Version;
        f.separatorCount_ = uint64_t(std::count(text.begin(), text.end(), '.'));
    } else {
        f.kind_ = Exact;
    }
    return f;
}

bool TagFilter::matches(std::string_view value) const
{
    switch (kind_) {
    case Wildcard:
        return kest::wildcardMatch(text_.data(), text_.size(), value.data(), value.size());
    case Version:
        return matchesVersion(value);
    case Alternatives:
        return matchesAlternative(value);
    case Exact:
        break;
    }
    return value == text_;
}

// "|" + value + "|" within the normalised text, so that an alternative only
// matches whole. A value holding "|" itself could straddle two alternatives
// (a|b inside |a|b|): such a value never matches.
bool TagFilter::matchesAlternative(std::string_view value) const
{
    if (value.find('|') != std::string_view::npos)
        return false;
    const std::string_view t(text_);
    const size_t n = value.size();
    for (size_t bar = t.find('|'); bar != std::string_view::npos && bar + 1 + n < t.size();
         bar = t.find('|', bar + 1)) {
        if (t[bar + 1 + n] == '|' && t.compare(bar + 1, n, value) == 0)
            return true;
    }
    return false;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One version component, text up to the next "." or the end: leading white
// space and a sign, then decimal digits up to the first non-digit. False when
// no digit can be read or the number leaves the int32 range.
bool readComponent(std::string_view component, int64_t& number)
{
    size_t i = 0;
    while (i < component.size() && isTdbSpace(component[i]))
        ++i;
    bool negative = false;
    if (i < component.size() && (component[i] == '+' || component[i] == '-'))
        negative = component[i++] == '-';
    if (i >= component.size() || !isDigit(component[i]))
        return false;
    int64_t n = 0;
    for (; i < component.size() && isDigit(component[i]); ++i) {
        n = n * 10 + (component[i] - '0');
        if (n > int64_t(INT_MAX) + 1)
            return false; // already out of range: stop before it overflows
    }
    n = negative ? -n : n;
    if (n < INT_MIN || n > INT_MAX)
        return false;
    number = n;
    return true;
}

// The component that starts at pos and whether a "." follows it.
std::string_view componentAt(std::string_view text, size_t pos, bool& more)
{
    const size_t dot = text.find('.', pos);
    more = dot != std::string_view::npos;
    return text.substr(pos, more ? dot - pos : std::string_view::npos);
}

} // namespace

bool TagFilter::matchesVersion(std::string_view value) const
{
    if (value.empty() || text_.size() < 2)
        return false;
    const std::string_view filter(text_);
    const bool atLeast = filter[0] == '>';
    const bool below = filter[0] == '<'; // neither for a text that is no version filter
    size_t fp = 2;
    size_t vp = isDigit(value[0]) ? 0 : 1; // V1.2 reads like 1.2
    for (;;) {
        bool filterMore = false;
        bool valueMore = false;
        const std::string_view fc = componentAt(filter, fp, filterMore);
        const std::string_view vc = componentAt(value, vp, valueMore);
        int64_t fn = 0;
        int64_t vn = 0;
        if (!readComponent(fc, fn) || !readComponent(vc, vn))
            return false;
        if (vn < fn)
            return below;
        if (vn > fn)
            return atLeast;
        if (!filterMore || !valueMore)
            return filterMore ? below : atLeast; // the value ran out first: it is the smaller
        fp += fc.size() + 1;
        vp += vc.size() + 1;
    }
}

bool TagFilter::ranksBelow(const TagFilter& other) const
{
    if (kind_ != other.kind_)
        return kind_ < other.kind_;
    switch (kind_) {
    case Wildcard:
        if (starCount_ != other.starCount_)
            return starCount_ < other.starCount_;
        if (questionCount_ != other.questionCount_)
            return questionCount_ > other.questionCount_;
        return text_.size() < other.text_.size();
    case Version:
        return separatorCount_ < other.separatorCount_;
    case Alternatives:
        return separatorCount_ > other.separatorCount_;
    case Exact:
        break;
    }
    return false;
}

// ---- TagDB::Variant ----

bool TagDB::Variant::matches(const Tags& tags) const
{
    for (const auto& [name, filter] : filters) {
        const auto tag = tags.find(name);
        if (tag == tags.end() || !filter.matches(tag->second))
            return false;
    }
    return true;
}

bool TagDB::Variant::outranks(const Variant& existing) const
{
    if (filters.size() != existing.filters.size())
        return filters.size() > existing.filters.size();
    // Pair the filters: equal names with each other; the names only this
    // variant has, ascending, each with the greatest remaining name that only
    // the existing one has.
    std::vector<const TagFilter*> onlyExisting;
    for (const auto& [name, filter] : existing.filters) {
        if (!filters.contains(name))
            onlyExisting.push_back(&filter);
    }
    int existingBelow = 0; // pairs in which the existing filter is less specific
    int newBelow = 0;
    const auto count = [&](const TagFilter& n, const TagFilter& e) {
        existingBelow += e.ranksBelow(n);
        newBelow += n.ranksBelow(e);
    };
    for (const auto& [name, filter] : filters) {
        const auto e = existing.filters.find(name);
        if (e != existing.filters.end()) {
            count(filter, e->second);
        } else if (!onlyExisting.empty()) {
            count(filter, *onlyExisting.back());
            onlyExisting.pop_back();
        }
    }
    return newBelow < existingBelow;
}

// ---- TagDB ----

#if defined(__GLIBC__)
// glibc's read-write lock lets readers pass a waiting writer by default;
// this one makes them queue behind it.
class TagDB::Lock
{
public:
    Lock()
    {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        check(pthread_rwlock_init(&lock_, &attr));
        pthread_rwlockattr_destroy(&attr);
    }
    ~Lock() { pthread_rwlock_destroy(&lock_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() { check(pthread_rwlock_wrlock(&lock_)); }
    void unlock() { check(pthread_rwlock_unlock(&lock_)); }
    void lock_shared() { check(pthread_rwlock_rdlock(&lock_)); }
    void unlock_shared() { check(pthread_rwlock_unlock(&lock_)); }

private:
    // Working on without the lock would corrupt the database for every
    // thread: a failing platform lock ends the process.
    static void check(int status)
    {
        if (status != 0) {
            std::fprintf(stderr, "TagDB: lock failed (%d)\n", status);
            std::abort();
        }
    }

    pthread_rwlock_t lock_;
};
#else
class TagDB::Lock : public std::shared_mutex
{};
#endif

TagDB::TagDB() : lock_(std::make_shared<Lock>()) {}

void TagDB::add(std::string_view segment, std::string_view name, const Tags& filters, const kest::Value& value)
{
    Variant v;
    for (const auto& [tag, text] : filters)
        v.filters.emplace(tag, TagFilter::parse(text));
    v.value = value.clone();
    insert(segment, name, std::move(v));
}

void TagDB::insert(std::string_view segment, std::string_view name, Variant&& variant)
{
    std::unique_lock guard(*lock_);
    auto s = segments_.find(segment);
    if (s == segments_.end())
        s = segments_.emplace(std::string(segment), std::make_shared<Segment>()).first;
    auto e = s->second->find(name);
    if (e == s->second->end())
        e = s->second->emplace(std::string(name), std::vector<Variant>()).first;
    std::vector<Variant>& list = e->second;
    // From the back: pass over every variant the new one outranks.
    size_t at = list.size();
    while (at > 0 && variant.outranks(list[at - 1]))
        --at;
    list.insert(list.begin() + ptrdiff_t(at), std::move(variant));
}

const TagDB::Segment* TagDB::segmentNamed(std::string_view name) const
{
    const auto s = segments_.find(name);
    return s == segments_.end() ? nullptr : s->second.get();
}

const TagDB::Variant* TagDB::find(const Segment* segment, std::string_view name, const Tags& tags) const
{
    if (segment == nullptr)
        return nullptr;
    const auto e = segment->find(name);
    if (e == segment->end())
        return nullptr;
    for (const Variant& v : e->second) {
        if (v.matches(tags))
            return &v;
    }
    return nullptr;
}

bool TagDB::lookup(std::string_view segment, std::string_view name, const Tags& tags, kest::Value& out) const
{
    std::shared_lock guard(*lock_);
    const Variant* v = find(segmentNamed(segment), name, tags);
    if (v == nullptr && !segment.empty())
        v = find(segmentNamed(""), name, tags);
    if (v == nullptr)
        return false;
    out = v->value.clone();
    return true;
}

kest::Value TagDB::get(std::string_view segment, std::string_view name, const Tags& tags,
                       const kest::Value& fallback) const
{
    kest::Value result;
    if (lookup(segment, name, tags, result))
        return result;
    return fallback.clone();
}

kest::Value TagDB::get(std::string_view name, const Tags& tags, const kest::Value& fallback) const
{
    return get("", name, tags, fallback);
}

void TagDB::keys(std::string_view segment, std::string_view pattern, std::set<std::string>& out) const
{
    // Only names that begin with the pattern's literal head can match: start
    // there instead of testing the whole segment.
    const std::string_view head = pattern.substr(0, pattern.find_first_of("*?"));
    const auto collect = [&](const Segment* s) {
        if (s == nullptr)
            return;
        for (auto e = s->lower_bound(head); e != s->end() && e->first.starts_with(head); ++e) {
            if (kest::wildcardMatch(pattern.data(), pattern.size(), e->first.data(), e->first.size()))
                out.insert(e->first);
        }
    };
    std::shared_lock guard(*lock_);
    collect(segmentNamed(segment));
    if (!segment.empty())
        collect(segmentNamed(""));
}

bool TagDB::tags(std::string_view segment, std::string_view name, std::set<std::string>& out) const
{
    std::shared_lock guard(*lock_);
    const Segment* s = segmentNamed(segment);
    if (s == nullptr)
        return false;
    const auto e = s->find(name);
    if (e == s->end())
        return false;
    out.clear();
    for (const Variant& v : e->second) {
        for (const auto& f : v.filters)
            out.insert(f.first);
    }
    return true;
}
