#pragma once
// kest::NVDB: the settings and parameter store. A tree of values addressed by
// dotted keys ("app.autoSave"), each node with attributes addressed as
// key'Name ("app.autoSave'Default"). Attributes give a node its default,
// redirect it to another key, attach handler functions, make it read-only or
// check the values written to it (validators).
//
// The store has no thread of its own: every public operation except
// checkPath takes the store's one recursive lock for its whole duration and
// runs handlers, validators and listeners synchronously inside it, on the
// caller's thread. Handlers and listeners may call the store again on that
// thread. Nothing throws out of the store: an invalid key gives null and a
// refused write returns the value in force.

#include "core/io/Mutex.h"
#include "core/nvdb/NVDB_Handlers.h"
#include "core/value/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kest {

struct NVDB_Node;
struct NVDB_Path;

// Told of every change made outside the load modes: the key text of the node
// written (with "'" and the attribute name for an attribute) and the value.
// Listeners run inside the store's lock on the writing thread; one that must
// act on another thread queues the work there and returns.
class NVDB_Listener
{
public:
    virtual void nvdbUpdated(const Value& key, const Value& value) = 0;
    virtual ~NVDB_Listener() = default;
};

// A validator: (attribute value, candidate, current value) -> the value to
// go on with: the candidate, possibly adjusted, or the current value to
// refuse it.
using NVDB_Validator = Value (*)(const Value& attribute, const Value& candidate, const Value& current);

class NVDB
{
public:
    static constexpr int kMaxValidators = 32;   // one bit each in a node's validator mask
    static constexpr int kMaxRedirections = 16; // redirections and nested-key expansions in one chain
    static constexpr int kMaxWalkSteps = 4096;  // the same, summed over one get or set
    // The work one walk step adds to the thread's work meter (WorkMeter.h):
    // a nested-key read or redirection parses a key, finds its node and
    // copies a value, which takes about as long as ten Kcl instructions.
    static constexpr int kWalkStepWork = 8;

    enum LoadMode : uint8_t { LoadNormal = 0, LoadingDefaults = 1, LoadingSettings = 2 };

    // Handlers run on the store's own evaluator (makeHandlerEvaluator).
    NVDB();
    // Handlers run on the given evaluator (tests, tools); null runs none.
    explicit NVDB(std::unique_ptr<Handler_Evaluator> evaluator);
    // Listeners are not told.
    ~NVDB();
    NVDB(const NVDB&) = delete;
    NVDB& operator=(const NVDB&) = delete;

    // The value or attribute at the key, a deep copy; null when absent or the
    // key is not valid. A key resolves to the nearest definition of its last
    // name along its path (a.b.c reads a.c when only that exists), never to a
    // top-level key unless the key has one segment.
    Value get(const Value& key);
    // get when that is a list, otherwise fallback.
    Value getList(const Value& key, const Value& fallback);
    // Stores a deep copy of the value or attribute and returns the value now
    // in force for the caller: the new value when it changed the node, a
    // copy of the unchanged one otherwise; for an attribute a copy of the
    // value given once stored; null for an invalid key, the root or "*".
    Value set(const Value& key, const Value& value);
    // Every persisted entry, depth first with children in name order; at
    // each node its persisted attributes (key'Name) before its value. The key
    // is a string value.
    void forEach(const std::function<void(const Value& key, const Value& value)>& function);

    // True when the text is a valid key; takes no lock.
    static bool checkPath(const Value& text);

    // While loading, set stores values as they are written in the file: no
    // read-only check, validators, write handlers or listeners. Switching on
    // works only from LoadNormal, switching off only from the same mode.
    void setLoadingDefaults(bool on);
    void setLoadingSettings(bool on);

    // The same listener may be added twice and is then called twice.
    void addListener(NVDB_Listener* listener);
    // Removes the first entry equal to it.
    void removeListener(NVDB_Listener* listener);

    // Tests only: registers one more validator after the store's own; false
    // when the table is full or the name is no attribute name.
    bool addValidatorForTesting(const char* attribute, NVDB_Validator validator);

private:
    enum class Outcome { Ok, Invalid, TooDeep };

    struct ValidatorEntry {
        Value name;
        NVDB_Validator validator = nullptr;
    };

    // The work of one get or set: every nested-key read and redirection
    // counts, so that keys whose nested keys and redirections fan out end
    // promptly, not only chains that run deep. The steps go to the thread's
    // work meter at the end (kWalkStepWork each), so that a Kcl loop that
    // reads such a key pays for the walk out of its step budget.
    struct Walk {
        Walk() = default;
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        ~Walk();
        int steps = 0;
    };

    Outcome parseKey(const Value& key, NVDB_Path& out, int depth, Walk& walk);
    Outcome expandKey(const char* text, int length, int level, char* out, int& outLength, int depth, Walk& walk);
    Outcome readNestedKey(const char* text, int length, int level, char* out, int& outLength, int depth, Walk& walk);
    Outcome getAt(const NVDB_Path& path, int depth, Walk& walk, Value& result);
    NVDB_Node* findForGet(const NVDB_Path& path) const;
    Outcome findOrCreate(const NVDB_Path& path, int depth, Walk& walk, NVDB_Node*& node);
    Value setAttribute(NVDB_Node* node, std::string_view name, const Value& value);
    Value setValue(NVDB_Node* node, const Value& value);
    bool storeAttribute(NVDB_Node* node, std::string_view name, const Value& value);
    Value runValidators(NVDB_Node* node, Value candidate);
    bool runsHandler(const Value& handler) const { return evaluator_ != nullptr && handler.isFunction(); }
    Value callHandler(const Value& handler, int argc, const Value* args);
    Value callWriteHandler(const Value& handler, const NVDB_Node* node, const Value& value, const Value& other);
    void tellListeners(const Value& key, const Value& value);
    void registerValidator(const char* attribute, NVDB_Validator validator);

    Mutex lock_;
    std::unique_ptr<NVDB_Node> root_;
    ValidatorEntry validators_[kMaxValidators];
    uint8_t validatorCount_ = 0;
    uint8_t loadMode_ = LoadNormal;
    std::vector<NVDB_Listener*> listeners_;
    std::unique_ptr<Handler_Evaluator> evaluator_;
};

} // namespace kest
