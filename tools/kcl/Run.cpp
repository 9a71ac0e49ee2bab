// kcl run TEXT [ARGS...]: compiles the function text, reads each argument as
// a literal, calls the function on a fresh settings store and prints the
// display text of its result. Run-time failures are results (error values)
// and print like any other; a text or argument that does not read is a
// parse error, "line:column message".
#include "Commands.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/nvdb/NVDB.h"
#include "core/io/String_Stream.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kcltool {
namespace {

// The stack of the store's own evaluator.
constexpr int kStackSlots = 64;

} // namespace

int runRun(int argc, char** argv)
{
    if (argc < 1)
        return usageError("run");
    kest::Kcl_Compiler compiler;
    kest::Value function;
    try {
        function = compiler.compileFunction(argv[0], int(std::strlen(argv[0])));
    } catch (const kest::Parse_Error& e) {
        return parseError(e);
    }
    std::vector<kest::Value> args;
    for (int i = 1; i < argc; ++i) {
        try {
            args.push_back(compiler.parseLiteral(argv[i], int(std::strlen(argv[i]))));
        } catch (const kest::Parse_Error& e) {
            char what[32];
            std::snprintf(what, sizeof what, "argument %d: ", i);
            return parseError(e, what);
        }
    }
    kest::NVDB store;
    kest::Evaluator evaluator(&store, kStackSlots);
    const kest::Value result = evaluator.call(function, int(args.size()), args.data());
    kest::String_Stream out(4096);
    result.print(out);
    return writeResult(out.text(), size_t(out.length()), true);
}

} // namespace kcltool
