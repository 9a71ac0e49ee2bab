#pragma once
// Settings store test fixtures: a recording handler evaluator, a recording
// listener and one journal that both write to, so that tests can check what
// ran, with which arguments and in which order.

#include "tests/core/support/ValueFixtures.h"
#include "core/nvdb/NVDB.h"
#include "core/units/Unit.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nvdbtest {

using kest::Value;

// A printable form of the values the tests use.
inline std::string show(const Value& v)
{
    switch (v.type()) {
    case Value::TypeNull:
        return "null";
    case Value::TypeBoolean:
        return v.toBool(false) ? "true" : "false";
    case Value::TypeNumber: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.number());
        return buf;
    }
    case Value::TypeVector: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.vectorMagnitude());
        char unit[kest::Unit::kMaxText + 1];
        v.vectorUnit().format(unit);
        return buf + std::string(unit);
    }
    case Value::TypeString:
        return "\"" + fixtures::bytes(v) + "\"";
    case Value::TypeList: {
        std::string s = "[";
        for (int p = 1; p <= v.size(); ++p)
            s += (p > 1 ? "," : "") + show(v.at(p));
        return s + "]";
    }
    case Value::TypeError:
        return "error" + std::to_string(v.errorCode()) +
               (v.errorMessageLength() ? std::string(":") + v.errorMessage() : "");
    case Value::TypeFunction:
        return "function";
    default:
        return "kind" + std::to_string(int(v.type()));
    }
}

inline Value key(const char* text) { return Value::makeString(text); }

// A number or vector from its text: "1.5[Hz]".
inline Value quantity(const char* text) { return Value::parseNumber(text, 0); }

// A function value standing for one handler: the double tells handlers apart
// by the one code word; params is the number of parameters it declares.
inline Value handler(int32_t id, int params)
{
    return Value::makeFunction(params, params, nullptr, new int32_t[1]{id}, 1, nullptr, 0);
}

using Journal = std::vector<std::string>;

struct Call {
    int32_t id;
    std::vector<Value> args;
};

// Records every handler call and answers with the behaviour registered for
// the handler's id; without one a handler returns null.
class RecordingEvaluator final : public kest::Handler_Evaluator
{
public:
    explicit RecordingEvaluator(Journal* journal = nullptr) : journal_(journal) {}

    Value call(const Value& function, int argc, const Value* args) override
    {
        Call c{function.code()[0], {}};
        for (int i = 0; i < argc; ++i)
            c.args.push_back(args[i].clone());
        calls.push_back(c);
        if (journal_ != nullptr) {
            std::string line = "handler " + std::to_string(c.id) + "(";
            for (int i = 0; i < argc; ++i)
                line += (i ? "," : "") + show(args[i]);
            journal_->push_back(line + ")");
        }
        auto it = behaviours.find(c.id);
        return it != behaviours.end() ? it->second(argc, args) : Value();
    }

    std::vector<Call> calls;
    std::map<int32_t, std::function<Value(int argc, const Value* args)>> behaviours;

private:
    Journal* journal_;
};

class RecordingListener final : public kest::NVDB_Listener
{
public:
    explicit RecordingListener(Journal* journal = nullptr, std::string name = "listener")
        : journal_(journal)
        , name_(std::move(name))
    {}

    void nvdbUpdated(const Value& key, const Value& value) override
    {
        updates.push_back(fixtures::bytes(key) + "=" + show(value));
        if (journal_ != nullptr)
            journal_->push_back(name_ + " " + updates.back());
        if (onUpdate)
            onUpdate(key, value);
    }

    std::vector<std::string> updates;
    std::function<void(const Value&, const Value&)> onUpdate;

private:
    Journal* journal_;
    std::string name_;
};

// A store whose handlers run on a recording evaluator.
struct RecordedStore {
    Journal journal;
    RecordingEvaluator* evaluator; // owned by the store
    std::unique_ptr<kest::NVDB> store;

    RecordedStore()
    {
        auto e = std::make_unique<RecordingEvaluator>(&journal);
        evaluator = e.get();
        store = std::make_unique<kest::NVDB>(std::move(e));
    }
};

} // namespace nvdbtest
