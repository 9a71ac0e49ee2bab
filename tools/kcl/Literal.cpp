// kcl literal FILE|-: the value of a literal text in its typed text, or the
// parse error as "line:column message".
#include "Commands.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/io/String_Stream.h"

namespace kcltool {

int runLiteral(int argc, char** argv)
{
    if (argc != 1)
        return usageError("literal");
    std::string text;
    if (!readInput(argv[0], text))
        return kExitUsage;
    kest::Kcl_Compiler compiler;
    kest::Value value;
    try {
        value = compiler.parseLiteral(text.data(), int(text.size()));
    } catch (const kest::Parse_Error& e) {
        return parseError(e);
    }
    kest::String_Stream out(4096);
    value.serialize(out);
    return writeResult(out.text(), size_t(out.length()), true);
}

} // namespace kcltool
