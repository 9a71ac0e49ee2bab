// Random Kcl programs over a few list and map variables, checked against a
// model in which every value is a plain C++ value (copied on every
// assignment): whatever the evaluator does to avoid copies, each variable
// must end up with the value the model gives. Programs mix stores into
// items, joins, calls, nested stores, a container stored into itself and
// loops, the cases where sharing an object could show through.
#include "EvalHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace evaltest;

namespace {

// A Kcl value as the model holds it: null, an integer, a list or a map
// whose keys are kept in byte order (the order of the typed text).
struct Model {
    enum class Kind { Null, Int, List, Map } kind = Kind::Null;
    int64_t number = 0;
    std::vector<Model> items;      // a list's items, a map's values
    std::vector<std::string> keys; // a map's keys, ascending

    static Model integer(int64_t n)
    {
        Model m;
        m.kind = Kind::Int;
        m.number = n;
        return m;
    }
    static Model list()
    {
        Model m;
        m.kind = Kind::List;
        return m;
    }
    static Model map()
    {
        Model m;
        m.kind = Kind::Map;
        return m;
    }
    bool isList() const { return kind == Kind::List; }
    bool isMap() const { return kind == Kind::Map; }
    int length() const { return int(items.size()); }

    // a[position] := v: the list grows with nulls up to the position first,
    // so that a list stored into itself past its end is copied grown.
    void setAt(int position, const Model* value)
    {
        if (position > length())
            items.resize(size_t(position));
        const Model copy = value != nullptr ? *value : *this;
        items[size_t(position - 1)] = copy;
    }
    Model* find(const std::string& key)
    {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return &items[i];
        return nullptr;
    }
    // m[key] := v; null removes the pair.
    void setKey(const std::string& key, const Model& value)
    {
        size_t i = 0;
        while (i < keys.size() && keys[i] < key)
            ++i;
        const bool present = i < keys.size() && keys[i] == key;
        if (value.kind == Kind::Null) {
            if (present) {
                keys.erase(keys.begin() + long(i));
                items.erase(items.begin() + long(i));
            }
        } else if (present) {
            items[i] = value;
        } else {
            keys.insert(keys.begin() + long(i), key);
            items.insert(items.begin() + long(i), value);
        }
    }
    int nodes() const
    {
        int n = 1;
        for (const Model& m : items)
            n += m.nodes();
        return n;
    }
    int depth() const
    {
        int d = 0;
        for (const Model& m : items)
            d = std::max(d, m.depth());
        return d + 1;
    }
    std::string text() const
    {
        switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Int:
            return std::to_string(number);
        case Kind::List: {
            std::string t = "[";
            for (size_t i = 0; i < items.size(); ++i)
                t += (i > 0 ? "," : "") + items[i].text();
            return t + "]";
        }
        case Kind::Map: {
            std::string t = "{";
            for (size_t i = 0; i < items.size(); ++i)
                t += (i > 0 ? ",\"" : "\"") + keys[i] + "\":" + items[i].text();
            return t + "}";
        }
        }
        return "";
    }
};

Model join(const Model& a, const Model& b)
{
    Model r = a;
    r.items.insert(r.items.end(), b.items.begin(), b.items.end());
    return r;
}

// The function every program declares as f, and what the model makes of it.
const char* const kFunction = "var f := function (a, b) a[1] := b; b[1] := 0; return a & [b]; end function; ";

Model callF(Model a, Model b)
{
    const Model given = b;
    a.setAt(1, &given);
    b.setAt(1, nullptr);
    b.items[0] = Model::integer(0);
    Model wrapped = Model::list();
    wrapped.items.push_back(b);
    return join(a, wrapped);
}

class Program_Maker
{
public:
    explicit Program_Maker(unsigned seed) : random_(seed)
    {
        vars_[0] = Model::list();
        vars_[1] = Model::list();
        vars_[1].items.push_back(Model::integer(1));
        vars_[2] = Model::list();
        vars_[2].items.push_back(vars_[1]);
        vars_[3] = Model::map();
        vars_[4] = Model::map();
        vars_[4].setKey("k1", vars_[1]);
        text_ = "function () var la := []; var lb := [1]; var lc := [[1]]; var ma := {}; var mb := {\"k1\": [1]}; ";
        text_ += kFunction;
    }

    // Adds statements until count of them were accepted.
    void add(int count)
    {
        while (count > 0)
            count -= statement() ? 1 : 0;
    }

    std::string text() const
    {
        return text_ + "return [" + std::string(kNames[0]) + ", " + kNames[1] + ", " + kNames[2] + ", " + kNames[3] +
               ", " + kNames[4] + "]; end function";
    }

    std::string expected() const
    {
        Model all = Model::list();
        all.items.assign(vars_, vars_ + 5);
        return all.text();
    }

private:
    static constexpr const char* kNames[5] = {"la", "lb", "lc", "ma", "mb"};

    int pick(int n) { return int(random_() % unsigned(n)); }
    int aList() { return pick(3); }
    int aMap() { return 3 + pick(2); }
    int any() { return pick(5); }
    std::string name(int v) const { return kNames[v]; }
    std::string number() { return std::to_string(pick(100)); }
    std::string key() { return "k" + std::to_string(pick(6)); }
    std::string quoted(const std::string& k) const { return "\"" + k + "\""; }

    // Takes the statement when the variable's new value stays small.
    bool accept(int v, const Model& value, const std::string& statement)
    {
        if (value.nodes() > 300 || value.depth() > 10)
            return false;
        vars_[v] = value;
        text_ += statement + " ";
        return true;
    }

    bool statement()
    {
        const int x = aList();
        const int y = any();
        const int l = aList();
        const int m = aMap();
        Model next = vars_[x];
        switch (pick(16)) {
        case 0: // one list variable into another
            return accept(x, vars_[l], name(x) + " := " + name(l) + ";");
        case 1: { // an item, up to two past the end
            const int at = 1 + pick(next.length() + 2);
            const std::string n = number();
            const Model v = Model::integer(std::stoll(n));
            next.setAt(at, &v);
            return accept(x, next, name(x) + "[" + std::to_string(at) + "] := " + n + ";");
        }
        case 2: { // a variable into an item, the list itself included
            const int at = 1 + pick(next.length() + 1);
            next.setAt(at, y == x ? nullptr : &vars_[y]);
            return accept(x, next, name(x) + "[" + std::to_string(at) + "] := " + name(y) + ";");
        }
        case 3: { // an item of an item
            if (next.length() == 0)
                return false;
            const int at = 1 + pick(next.length());
            Model& inner = next.items[size_t(at - 1)];
            const std::string n = number();
            const std::string target = name(x) + "[" + std::to_string(at) + "]";
            if (inner.isList()) {
                const int in = 1 + pick(inner.length() + 1);
                const Model v = Model::integer(std::stoll(n));
                inner.setAt(in, &v);
                return accept(x, next, target + "[" + std::to_string(in) + "] := " + n + ";");
            }
            if (inner.isMap()) {
                const std::string k = key();
                inner.setKey(k, Model::integer(std::stoll(n)));
                return accept(x, next, target + "[" + quoted(k) + "] := " + n + ";");
            }
            if (inner.kind == Model::Kind::Int) {
                inner.number += std::stoll(n);
                return accept(x, next, target + " += " + n + ";");
            }
            return false;
        }
        case 4: { // append one item
            Model wrapped = Model::list();
            wrapped.items.push_back(vars_[y]);
            return accept(x, join(next, wrapped), name(x) + " := " + name(x) + " & [" + name(y) + "];");
        }
        case 5: // append a list, either way round
            if (pick(2) == 0)
                return accept(x, join(next, vars_[l]), name(x) + " := " + name(x) + " & " + name(l) + ";");
            return accept(x, join(next, vars_[l]), name(x) + " &= " + name(l) + ";");
        case 6:
            return accept(x, join(vars_[l], next), name(x) + " := " + name(l) + " & " + name(x) + ";");
        case 7: { // a new list of two variables
            Model pair = Model::list();
            const int z = any();
            pair.items = {vars_[y], vars_[z]};
            return accept(x, pair, name(x) + " := [" + name(y) + ", " + name(z) + "];");
        }
        case 8: // a call that changes both its parameters
            return accept(x, callF(next, vars_[l]), name(x) + " := f(" + name(x) + ", " + name(l) + ");");
        case 9: { // a loop that appends, and one that stores a variable past the end
            const std::string loopVar = name(x);
            if (pick(2) == 0) {
                for (int i = 1; i <= 3; ++i) {
                    Model one = Model::list();
                    one.items.push_back(Model::integer(i));
                    next = join(next, one);
                }
                return accept(x, next, "for i is 1 to 3 loop " + loopVar + " := " + loopVar + " & [i]; end loop;");
            }
            if (l == x)
                return false;
            for (int i = 1; i <= 3; ++i)
                next.setAt(next.length() + 1, &vars_[l]);
            return accept(x, next,
                          "for i is 1 to 3 loop " + loopVar + "[length(" + loopVar + ") + 1] := " + name(l) +
                              "; end loop;");
        }
        case 10: { // one map variable into another
            const int from = aMap();
            return accept(m, vars_[from], name(m) + " := " + name(from) + ";");
        }
        case 11: { // a number under a key
            Model map = vars_[m];
            const std::string k = key();
            const std::string n = number();
            map.setKey(k, Model::integer(std::stoll(n)));
            return accept(m, map, name(m) + "[" + quoted(k) + "] := " + n + ";");
        }
        case 12: { // a variable under a key, the map itself included
            Model map = vars_[m];
            const std::string k = key();
            map.setKey(k, vars_[y]);
            return accept(m, map, name(m) + "[" + quoted(k) + "] := " + name(y) + ";");
        }
        case 13: { // a key removed
            Model map = vars_[m];
            const std::string k = key();
            map.setKey(k, Model());
            return accept(m, map, name(m) + "[" + quoted(k) + "] := null;");
        }
        case 14: { // an item of a list under a key
            Model map = vars_[m];
            const std::string k = key();
            Model* inner = map.find(k);
            if (inner == nullptr || !inner->isList())
                return false;
            const int in = 1 + pick(inner->length() + 1);
            const std::string n = number();
            const Model v = Model::integer(std::stoll(n));
            inner->setAt(in, &v);
            return accept(m, map, name(m) + "[" + quoted(k) + "][" + std::to_string(in) + "] := " + n + ";");
        }
        default: { // a map into a list item
            const int at = 1 + pick(next.length() + 1);
            next.setAt(at, &vars_[m]);
            return accept(x, next, name(x) + "[" + std::to_string(at) + "] := " + name(m) + ";");
        }
        }
    }

    std::mt19937 random_;
    Model vars_[5];
    std::string text_;
};

TEST(KclValueModel, RandomProgramsGiveTheModelsValues)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Program_Maker maker(seed);
        maker.add(30);
        const std::string text = maker.text();
        ASSERT_EQ(run(compiled(text)), maker.expected()) << "seed " << seed << ": " << text;
    }
}

} // namespace
