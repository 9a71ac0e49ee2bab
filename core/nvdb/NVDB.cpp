// The settings store: get, set, forEach, the load modes and the listeners.
// Key parsing with nested keys is in NVDB_Key.cpp, the key syntax in
// NVDB_Path.cpp, the validators in NVDB_Validators.cpp.
#include "core/nvdb/NVDB.h"

#include "core/nvdb/NVDB_Node.h"
#include "core/nvdb/NVDB_Path.h"
#include "core/nvdb/NVDB_Validators.h"
#include "core/value/Status.h"
#include "core/value/WorkMeter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace kest {
namespace {

// Attributes that belong to the device publishing scheme: the store never
// holds a value for them, not even while loading.
bool isReserved(std::string_view name)
{
    return name == "Publish" || name == "Subscribe" || name == "Subscribers" || name == "PushToPublisher";
}

// The key a read or write of path at node goes on to: the node's
// "Indirect", or without an attribute its "IndirectValue"; no string when
// neither is one.
const Value& redirectTarget(const NVDB_Node* node, const NVDB_Path& path)
{
    if (!node->indirect.isString() && !path.hasAttribute)
        return node->indirectValue;
    return node->indirect;
}

// The key text of a node, with "'" and the attribute name when one is given.
// Listeners are given at most 255 bytes: a longer text becomes the empty
// string. (Nodes are made from keys of at most 255 bytes, so none is longer.)
Value keyValue(const NVDB_Node* node, std::string_view attribute = {})
{
    char text[NVDB_Path::kMaxText + 1];
    int n = node->keyText(text, NVDB_Path::kMaxText);
    if (n > NVDB_Path::kMaxText)
        return Value::makeString("", 0);
    if (!attribute.empty()) {
        if (n + 1 + int(attribute.size()) > NVDB_Path::kMaxText)
            return Value::makeString("", 0);
        text[n++] = '\'';
        std::memcpy(text + n, attribute.data(), attribute.size());
        n += int(attribute.size());
    }
    return Value::makeString(text, n);
}

} // namespace

NVDB::NVDB() : NVDB(nullptr) { evaluator_ = makeHandlerEvaluator(*this); }

NVDB::NVDB(std::unique_ptr<Handler_Evaluator> evaluator)
    : lock_("NVDB")
    , root_(std::make_unique<NVDB_Node>())
    , evaluator_(std::move(evaluator))
{
    root_->name = Value::makeString("", 0);
    listeners_.reserve(8);
    for (const StandardValidator& v : kStandardValidators)
        registerValidator(v.attribute, v.validator);
}

NVDB::~NVDB() = default;

void NVDB::registerValidator(const char* attribute, NVDB_Validator validator)
{
    validators_[validatorCount_].name = Value::makeString(attribute);
    validators_[validatorCount_].validator = validator;
    ++validatorCount_;
}

bool NVDB::addValidatorForTesting(const char* attribute, NVDB_Validator validator)
{
    std::lock_guard<Mutex> guard(lock_);
    if (validatorCount_ == kMaxValidators || validator == nullptr || attribute == nullptr)
        return false;
    const std::string_view name(attribute);
    if (name == "*" || !NVDB_Path::isAttributeName(name))
        return false;
    registerValidator(attribute, validator);
    return true;
}

NVDB::Walk::~Walk() { chargeWork(int64_t(steps) * kWalkStepWork); }

// ---- reading ----

Value NVDB::get(const Value& key)
{
    std::lock_guard<Mutex> guard(lock_);
    Walk walk;
    NVDB_Path path;
    Value result;
    if (parseKey(key, path, 0, walk) != Outcome::Ok || getAt(path, 0, walk, result) != Outcome::Ok)
        return Value();
    return result;
}

Value NVDB::getList(const Value& key, const Value& fallback)
{
    std::lock_guard<Mutex> guard(lock_);
    Value v = get(key);
    return v.isList() ? v : fallback;
}

// The nearest definition of the key's last name among the existing nodes on
// its path, but a top-level node only for a one-segment key.
NVDB_Node* NVDB::findForGet(const NVDB_Path& path) const
{
    if (path.count == 0)
        return nullptr;
    NVDB_Node* d = root_.get();
    for (int i = 0; i + 1 < path.count; ++i) {
        NVDB_Node* c = d->child(path.segment(i));
        if (c == nullptr)
            break;
        d = c;
    }
    const std::string_view last = path.segment(path.count - 1);
    for (NVDB_Node* n = d; n != nullptr; n = n->parent) {
        if (NVDB_Node* found = n->child(last))
            return path.count > 1 && found->parent == root_.get() ? nullptr : found;
    }
    return nullptr;
}

NVDB::Outcome NVDB::getAt(const NVDB_Path& path, int depth, Walk& walk, Value& result)
{
    result = Value();
    if (depth > kMaxRedirections)
        return Outcome::TooDeep;
    NVDB_Node* node = findForGet(path);
    if (node == nullptr) {
        if (path.isAttribute("*"))
            result = Value::makeMap();
        return Outcome::Ok;
    }

    // A copy: reading nested keys of the target may run handlers that
    // replace the node's attributes.
    const Value target = path.isAttribute("Indirect") ? Value() : redirectTarget(node, path);
    if (target.isString()) {
        if (++walk.steps > kMaxWalkSteps)
            return Outcome::TooDeep;
        // A target that is no key reads as null (the default below still
        // applies); a chain past the bound makes the whole key invalid.
        NVDB_Path redirected;
        const Outcome parsed = parseKey(target, redirected, depth + 1, walk);
        if (parsed == Outcome::TooDeep)
            return parsed;
        if (parsed == Outcome::Ok && redirected.count > 0 && redirected.setAttribute(path.attributeName())) {
            const Outcome read = getAt(redirected, depth + 1, walk, result);
            if (read != Outcome::Ok)
                return read;
        }
    } else if (path.isAttribute("*")) {
        result = Value::makeMap();
        for (const NVDB_Attribute& a : node->attributes)
            result.set(a.name, a.value.clone(), true); // a null value is left out
    } else if (path.hasAttribute) {
        if (const NVDB_Attribute* a = node->attribute(path.attributeName()))
            result = a->value.clone();
    } else if (runsHandler(node->onRead)) {
        const Value handler = node->onRead; // the call may replace the attribute
        const Value key = keyValue(node);
        result = callHandler(handler, 1, &key);
    } else {
        result = node->value.clone();
    }

    if (result.isNull() && !path.hasAttribute)
        result = node->defaultValue.clone();
    return Outcome::Ok;
}

// ---- writing ----

Value NVDB::set(const Value& key, const Value& value)
{
    std::lock_guard<Mutex> guard(lock_);
    Walk walk;
    NVDB_Path path;
    if (parseKey(key, path, 0, walk) != Outcome::Ok || path.count == 0 || path.isAttribute("*"))
        return Value();
    NVDB_Node* node = nullptr;
    if (findOrCreate(path, 0, walk, node) != Outcome::Ok)
        return Value();
    if (path.hasAttribute)
        return setAttribute(node, path.attributeName(), value);
    return setValue(node, value);
}

// Descends through every segment, creating the missing nodes. A node that
// already existed may send the write on to the key in its "Indirect" (or,
// without an attribute, "IndirectValue"); a target that is no valid key is
// ignored.
NVDB::Outcome NVDB::findOrCreate(const NVDB_Path& path, int depth, Walk& walk, NVDB_Node*& node)
{
    if (depth > kMaxRedirections)
        return Outcome::TooDeep;
    bool created = false;
    NVDB_Node* n = root_.get();
    for (int i = 0; i < path.count; ++i)
        n = n->addChild(path.segment(i), created);
    node = n;
    if (created || path.isAttribute("Indirect"))
        return Outcome::Ok;

    const Value target = redirectTarget(n, path); // a copy, as in getAt
    if (!target.isString())
        return Outcome::Ok;
    if (++walk.steps > kMaxWalkSteps)
        return Outcome::TooDeep;
    NVDB_Path redirected;
    const Outcome parsed = parseKey(target, redirected, depth + 1, walk);
    if (parsed == Outcome::TooDeep)
        return parsed;
    if (parsed != Outcome::Ok || redirected.count == 0 || !redirected.setAttribute(path.attributeName()))
        return Outcome::Ok;
    return findOrCreate(redirected, depth + 1, walk, node);
}

Value NVDB::setAttribute(NVDB_Node* node, std::string_view name, const Value& value)
{
    if (isReserved(name) || (loadMode_ == LoadNormal && node->readOnly)) {
        const NVDB_Attribute* a = node->attribute(name);
        return a != nullptr ? a->value.clone() : Value();
    }
    const Value given = value.clone();
    if (storeAttribute(node, name, value) && loadMode_ == LoadNormal && !listeners_.empty())
        tellListeners(keyValue(node, name), given);
    return given;
}

// The attribute store rule: attributes are never removed (null is kept as a
// value), and the node's cached copies, read-only flag and validator mask
// follow the attributes they stand for.
bool NVDB::storeAttribute(NVDB_Node* node, std::string_view name, const Value& value)
{
    const NVDB_Attribute* existing = node->attribute(name);
    if (existing != nullptr ? Value::compare(existing->value, value) == 0 : value.isNull())
        return false;
    NVDB_Attribute& a = node->addAttribute(name);
    a.value = value.clone();
    a.persist = loadMode_ != LoadingDefaults;
    const Value stored = a.value;

    for (int i = 0; i < validatorCount_; ++i) {
        if (compareName(name, validators_[i].name) == 0) {
            if (stored.isNull())
                node->validatorMask &= ~(uint32_t(1) << i);
            else
                node->validatorMask |= uint32_t(1) << i;
        }
    }
    if (name == "Default")
        node->defaultValue = stored;
    else if (name == "Indirect")
        node->indirect = stored;
    else if (name == "IndirectValue")
        node->indirectValue = stored;
    else if (name == "OnRead")
        node->onRead = stored;
    else if (name == "OnUpdate")
        node->onUpdate = stored;
    else if (name == "OnWrite")
        node->onWrite = stored;
    else if (name == "Readonly")
        node->readOnly = stored.word() == Value::kTrueWord;
    return true;
}

Value NVDB::setValue(NVDB_Node* node, const Value& value)
{
    Value candidate = value;
    if (loadMode_ == LoadNormal) {
        if (node->readOnly)
            return node->value.clone();
        if (node->validatorMask != 0)
            candidate = runValidators(node, candidate);
        if (runsHandler(node->onWrite))
            candidate = callWriteHandler(node->onWrite, node, candidate, node->value);
    }
    if (Value::compare(candidate, node->value) == 0)
        return node->value.clone();

    const Value previous = std::move(node->value);
    node->value = candidate.clone();
    node->persist = loadMode_ != LoadingDefaults;
    const Value stored = node->value;
    Value result = stored.clone();
    if (loadMode_ == LoadNormal) {
        if (runsHandler(node->onUpdate))
            callWriteHandler(node->onUpdate, node, stored, previous); // its result is dropped
        if (!listeners_.empty())
            tellListeners(keyValue(node), result);
    }
    return result;
}

// Validators run in table order, each on what the one before left. A
// validator that throws turns the candidate into error 21 with the
// exception's text, and the later ones still run.
Value NVDB::runValidators(NVDB_Node* node, Value candidate)
{
    const uint32_t mask = node->validatorMask;
    const Value current = node->value;
    for (int i = 0; i < validatorCount_; ++i) {
        if ((mask & (uint32_t(1) << i)) == 0)
            continue;
        const NVDB_Attribute* a = node->attribute(nvdbText(validators_[i].name));
        const Value attribute = a != nullptr ? a->value : Value();
        try {
            candidate = validators_[i].validator(attribute, candidate, current);
        } catch (const std::exception& e) {
            candidate = Value::makeError(StatusException, e.what());
        } catch (...) {
            candidate = Value::makeError(StatusException, errorText(StatusException));
        }
    }
    return candidate;
}

Value NVDB::callHandler(const Value& handler, int argc, const Value* args)
{
    try {
        return evaluator_->call(handler, argc, args);
    } catch (const std::exception& e) {
        return Value::makeError(StatusException, e.what());
    } catch (...) {
        return Value::makeError(StatusException, errorText(StatusException));
    }
}

// "OnWrite" and "OnUpdate" get (key text, value, other value), as many of
// the three as the function declares parameters.
Value NVDB::callWriteHandler(const Value& handler, const NVDB_Node* node, const Value& value, const Value& other)
{
    const Value function = handler; // the call may replace the attribute
    const Value args[3] = {keyValue(node), value, other};
    const int argc = std::clamp(function.maxArgs(), 0, 3);
    return callHandler(function, argc, args);
}

// ---- listeners ----

void NVDB::addListener(NVDB_Listener* listener)
{
    std::lock_guard<Mutex> guard(lock_);
    if (listener == nullptr)
        return;
    if (listeners_.size() == listeners_.capacity())
        listeners_.reserve(listeners_.capacity() + 8); // blocks of eight
    listeners_.push_back(listener);
}

void NVDB::removeListener(NVDB_Listener* listener)
{
    std::lock_guard<Mutex> guard(lock_);
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end())
        listeners_.erase(it);
}

// In registration order; the length is read again before every call, as a
// listener may add or remove listeners.
void NVDB::tellListeners(const Value& key, const Value& value)
{
    for (size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i]->nvdbUpdated(key, value);
}

// ---- load modes ----

void NVDB::setLoadingDefaults(bool on)
{
    std::lock_guard<Mutex> guard(lock_);
    if (on && loadMode_ == LoadNormal)
        loadMode_ = LoadingDefaults;
    else if (!on && loadMode_ == LoadingDefaults)
        loadMode_ = LoadNormal;
}

void NVDB::setLoadingSettings(bool on)
{
    std::lock_guard<Mutex> guard(lock_);
    if (on && loadMode_ == LoadNormal)
        loadMode_ = LoadingSettings;
    else if (!on && loadMode_ == LoadingSettings)
        loadMode_ = LoadNormal;
}

// ---- walking ----

namespace {

void walkNode(const NVDB_Node* node, const std::function<void(const Value&, const Value&)>& function)
{
    // By index, re-reading the sizes: the function may write to the store.
    for (size_t i = 0; i < node->attributes.size(); ++i) {
        if (!node->attributes[i].persist)
            continue;
        const Value name = node->attributes[i].name;
        const Value value = node->attributes[i].value;
        function(keyValue(node, nvdbText(name)), value);
    }
    if (node->persist) {
        const Value value = node->value;
        function(keyValue(node), value);
    }
    for (size_t i = 0; i < node->children.size(); ++i)
        walkNode(node->children[i].node.get(), function);
}

} // namespace

void NVDB::forEach(const std::function<void(const Value& key, const Value& value)>& function)
{
    std::lock_guard<Mutex> guard(lock_);
    if (function)
        walkNode(root_.get(), function);
}

} // namespace kest
