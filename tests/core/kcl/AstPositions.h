#pragma once
// The positions of a Kcl syntax tree, for tests: the tree in the notation of
// AstPrinter.h, every node followed by "@line:column". Literals and symbols
// show their text, operators their token, the other nodes their head word:
//
//   (return@1:13 (+@1:22 a@1:20 (nth@1:26 b@1:24 1@1:26)))
//   (if@0:0 ((!@0:0 x@1:7) (block@0:0 (exit@0:0))))
//
// Defaults of parameters print as (name default); a builtin alias as
// ": name" after the parameters.

#include "core/kcl/Kcl_Ast.h"

#include <string>

namespace kcltest {

std::string printPositions(kest::Ast_Node* node);

} // namespace kcltest
