#pragma once
// S-expression text of a Kcl syntax tree, for tests: what a parse built and
// what folding left, compared as one line of text.
//
//   literal        7  -2.5  "text"  null  true  [1, 2]  {"a": 1}  5[V]
//                  date(N)  error(61)  error(2, "msg")  function(1, 2)
//   symbol         x  app.autoSave
//   list / map     (list 1 x)   (map ("a" 1) ("b" x))
//   call           (call f a b)   (call self a)
//   definition     (function (a (b 2)) (block ...))   (function (a b) : length)
//   operators      (- x)  (! x)  (+ a b)  (and a b)  (= a b)
//   assignment     (:= x 1)  (+= a 2)
//   index          (nth a i); marked as an assignment target: (nth= a i)
//   conditional    (? c a b)
//   block          (block s1 s2 ...)
//   statements     (expr e)  (return e)  (var x e)  (exit)  (loop (block ...))
//                  (if (c1 (block ...)) (c2 (block ...)) (else (block ...)))
//   missing node   <none>
//
// With scopes on, a block shows its names and slot maximum first,
// (block (params a b) (locals c) (slots 1) ...), and an analysed
// assignment its depth and target name, (:= x 1 (depth 1 x)).

#include "core/kcl/Kcl_Ast.h"

#include <string>

namespace kcltest {

struct PrintOptions {
    bool scopes = false;
};

// The tree below node (a statement without the statements that follow it).
std::string printAst(kest::Ast_Node* node, PrintOptions options = {});
// A value in the literal notation above.
std::string printValue(const kest::Value& value);

// Folds an expression the way a holder does and prints what stands in its
// place; the tree is released afterwards.
std::string folded(kest::Ast_Expression* e);
// Folds a statement in place and prints it; the statement is released.
std::string folded(kest::Ast_Statement* s);

} // namespace kcltest
