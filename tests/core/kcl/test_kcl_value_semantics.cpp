// Lists and maps in Kcl are values: a variable never sees another
// variable's later change, an argument is the callee's own copy, and a value
// in the settings store changes only through the store. These cases pin the
// results down, whatever the evaluator does to avoid copies.
#include "EvalHelpers.h"
#include "tests/core/support/ValueFixtures.h"

#include "core/kcl/Evaluator.h"
#include "core/nvdb/NVDB.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace evaltest;
using kest::Evaluator;
using kest::NVDB;

namespace {

struct Alias_Case {
    const char* name;
    const char* body; // the statements of a function without parameters
    const char* result;
};

const Alias_Case kCases[] = {
    // Two variables.
    {"list copied into a second variable", "var a := [1, 2]; var b := a; b[1] := 9; a[2] := 8; return [a, b];",
     "[[1,8],[9,2]]"},
    {"map copied into a second variable",
     "var a := {\"x\": 1}; var b := a; b[\"x\"] := 2; b[\"y\"] := 3; a[\"z\"] := 4; return [a, b];",
     "[{\"x\":1,\"z\":4},{\"x\":2,\"y\":3}]"},
    {"append to one of two", "var a := [1]; var b := a; a := a & [2]; b := b & [3]; a &= [4]; return [a, b];",
     "[[1,2,4],[1,3]]"},
    {"append keeps the old value elsewhere", "var a := [1]; var b := [a]; a := a & [2]; return [a, b];",
     "[[1,2],[[1]]]"},
    {"compound store into an item", "var a := [[1]]; var b := a; a[1] &= [2]; b[1][1] += 5; return [a, b];",
     "[[[1,2]],[[6]]]"},
    // A list inside a list.
    {"inner list stored twice",
     "var inner := [1]; var outer := [inner, inner]; outer[1][1] := 5; inner[1] := 7; return [inner, outer];",
     "[[7],[[5],[1]]]"},
    {"inner list taken out", "var o := [[1, 2]]; var x := o[1]; x[1] := 9; o[1][2] := 8; return [o, x];",
     "[[[1,8]],[9,2]]"},
    {"map inside a list", "var m := {\"k\": [1]}; var l := [m]; l[1][\"k\"][1] := 2; m[\"j\"] := 0; return [m, l];",
     "[{\"j\":0,\"k\":[1]},[{\"k\":[2]}]]"},
    {"item of a map taken out",
     "var m := {}; var x; m[\"a\"] := [1]; m[\"a\"][2] := 2; x := m[\"a\"]; m[\"a\"][1] := 0; return [m, x];",
     "[{\"a\":[0,2]},[1,2]]"},
    // Function arguments.
    {"argument changed by the callee",
     "var f := function (l) l[1] := 0; l := l & [5]; return l; end function; var a := [1, 2]; var r := f(a); "
     "return [a, r];",
     "[[1,2],[0,2,5]]"},
    {"self call with a list",
     "var f := function (l, n) var r; if n = 0 then return l; end if; l[n] := n * 10; r := self(l, n - 1); "
     "return [l, r]; end function; var a := [0, 0]; return [a, f(a, 2)];",
     "[[0,0],[[0,20],[[10,20],[10,20]]]]"},
    {"result of a call stored twice",
     "var f := function () return [1]; end function; var a := f(); var b := a; a[1] := 2; return [a, b];", "[[2],[1]]"},
    // A list holding itself.
    {"list stored into itself", "var a := [0]; a[1] := a; a[1][1] := 5; return a;", "[[5]]"},
    {"list appended to itself", "var a := [1]; a := a & [a]; a &= a; return a;", "[1,[1],1,[1]]"},
    // The list grows to the new position before the copy of it is taken.
    {"list stored into itself past its end", "var a := [1]; a[2] := a; a[3] := a; return a;",
     "[1,[1,null],[1,[1,null],null]]"},
    // Assignments inside expressions: the value of each is what was stored.
    {"store inside a join", "var l := [1, 2]; return [l & (l[1] := 5), l];", "[[5,2,5,2],[5,2]]"},
    {"store inside a list", "var l := [1, 2]; var r := [l, (l[1] := 5), l]; return [l, r];",
     "[[5,2],[[1,2],[5,2],[5,2]]]"},
    {"join assigned inside a join", "var l := [1]; var r := (l := l & [2]) & l; l[1] := 0; return [l, r];",
     "[[0,2],[1,2,1,2]]"},
    {"two stores in one expression", "var l := [1, 2]; var r := (l[1] := 5) & (l[2] := 6); return [l, r];",
     "[[5,6],[5,2,5,6]]"},
    // Built in a loop, then copied.
    {"list built in a loop",
     "var l := []; var c; for i is 1 to 5 loop l[i] := i; end loop; c := l; for i is 1 to 5 loop l[i] := 0; end loop; "
     "return [l, c];",
     "[[0,0,0,0,0],[1,2,3,4,5]]"},
    {"list appended in a loop",
     "var l := []; var s := []; for i is 1 to 4 loop l := l & [i]; s := s & [l]; end loop; return s;",
     "[[1],[1,2],[1,2,3],[1,2,3,4]]"},
    {"map built in a loop",
     "var m := {}; var c; var k; for i is 1 to 40 loop m[\"k\" & i] := i; end loop; c := m; m[\"k1\"] := 0; "
     "m[\"new\"] := 1; m[\"k7\"] := null; k := keys(m); "
     "return [length(m), length(c), c[\"k1\"], m[\"k1\"], c[\"new\"], m[\"k7\"], c[\"k7\"], k[1], k[2], k[40], "
     "m = c, c = c];",
     "[40,40,1,0,null,null,7,\"k1\",\"k10\",\"new\",false,true]"},
    {"maps built in two orders are equal",
     "var a := {}; var b := {}; var s := []; "
     "for i is 1 to 50 loop a[\"k\" & i] := i; b[\"k\" & (51 - i)] := 51 - i; end loop; "
     "for i is 1 to 50 loop s := s & [a[\"k\" & i] = b[\"k\" & i]]; end loop; "
     "return [a = b, keys(a) = keys(b), length(a), \"k3\" in b, \"k51\" in b, s[1], s[50]];",
     "[true,true,50,true,false,true,true]"},
    {"map of lists built in a loop",
     "var m := {}; var c; for i is 0 to 2 loop m[\"k\" & i] := []; end loop; "
     "for i is 1 to 20 loop m[\"k\" & (i % 3)] &= [i]; end loop; c := m; "
     "m[\"k1\"][1] := 0; return [m[\"k0\"], m[\"k1\"], c[\"k1\"][1]];",
     "[[3,6,9,12,15,18],[0,4,7,10,13,16,19],1]"},
    // A store that fails leaves its error in the variable; the copy is kept.
    {"map of lists without a start",
     "var m := {}; var c; for i is 1 to 20 loop m[\"k\" & (i % 3)] &= [i]; end loop; c := m; "
     "m[\"k1\"][1] := 0; return [m, c];",
     "[{\"#t\":2,\"#v\":{\"c\":65,\"m\":\"Not a container\"}},"
     "{\"k0\":{\"#t\":2,\"#v\":{\"c\":65}},\"k1\":{\"#t\":2,\"#v\":{\"c\":65}},\"k2\":{\"#t\":2,\"#v\":{\"c\":65}}}]"},
};

TEST(KclValueSemantics, AliasingCasesGiveTheirValues)
{
    for (const Alias_Case& c : kCases) {
        const std::string text = std::string("function () ") + c.body + " end function";
        EXPECT_EQ(run(compiled(text)), c.result) << c.name;
    }
}

// What the caller passes in and what it gets back are its own: a call
// neither changes the argument nor keeps the result for a later call.
TEST(KclValueSemantics, ArgumentsAndResultsBelongToTheCaller)
{
    const Value f = compiled("function (l) l[1] := 0; l := l & [9]; l[3][1] := 7; return l; end function");
    const Value mine = list({Value(5), Value(6), list({Value(1)})});
    Evaluator e(nullptr, 64);
    Value r = e.call(f, 1, &mine);
    EXPECT_EQ(show(r), "[0,6,[7],9]");
    EXPECT_EQ(typed(mine), "[5,6,[1]]");
    r.append(Value(1), true);
    r.at(3).append(Value(2), true);
    EXPECT_EQ(show(e.call(f, 1, &mine)), "[0,6,[7],9]");
    EXPECT_EQ(typed(mine), "[5,6,[1]]");
}

// A store value changed through the evaluator changes in the store only by
// the write, and never the value the caller handed to the store.
TEST(KclValueSemantics, StoreValuesChangeOnlyThroughTheStore)
{
    NVDB db;
    const Value given = list({Value(1), list({Value(2)})});
    db.set(key("app.l"), given);
    const Value before = db.get(key("app.l"));
    const Value f = compiled("function () var x := app.l; var y; x[1] := 0; app.l[2][1] := 9; app.l := app.l & [3]; "
                             "y := app.l; y[2][1] := 4; return [x, y, app.l]; end function");
    Evaluator e(&db, 64);
    EXPECT_EQ(show(e.call(f, 0, nullptr)), "[[0,[2]],[1,[4],3],[1,[9],3]]");
    EXPECT_EQ(typed(given), "[1,[2]]");
    EXPECT_EQ(typed(before), "[1,[2]]");
    EXPECT_EQ(show(db.get(key("app.l"))), "[1,[9],3]");
    // A write handler that changes the value it is given.
    db.set(key("app.w'OnWrite"), compiled("function (k, v) v[1] := 0; v := v & [k]; return v; end function"));
    const Value written = list({Value(1), Value(2)});
    EXPECT_EQ(show(db.set(key("app.w"), written)), "[0,2,\"app.w\"]");
    EXPECT_EQ(typed(written), "[1,2]");
    // A read handler that returns a list it built: each read gets its own.
    db.set(key("app.r'OnRead"),
           compiled("function (k) var l := []; for i is 1 to 3 loop l[i] := i; end loop; return l; end function"));
    Value first = db.get(key("app.r"));
    first.setAt(1, Value(0), true);
    EXPECT_EQ(show(db.get(key("app.r"))), "[1,2,3]");
}

// Threads that read one store value through handlers that change their own
// copy in place: no thread sees another's change, the store keeps its value.
TEST(KclValueSemantics, HandlersOnSeveralThreadsChangeOnlyTheirCopies)
{
    NVDB db;
    Value base = Value::makeList(4);
    for (int i = 1; i <= 50; ++i)
        base.append(Value(i), true);
    db.set(key("app.base"), base);
    db.set(key("app.sum'OnRead"),
           compiled("function (k) var l := app.base; var s := 0; for i is 1 to length(l) loop l[i] := l[i] * 2; "
                    "l := l & [i]; s += l[i]; end loop; return [s, length(l)]; end function"));
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&db, &wrong, t] {
            for (int n = 0; n < 50; ++n)
                if (show(db.get(key("app.sum"))) != "[2550,100]")
                    ++wrong[size_t(t)];
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(Value::compare(db.get(key("app.base")), base), 0);
}

} // namespace
