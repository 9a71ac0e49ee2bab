// kcl: developer tool for the Kcl front end.
//   kcl literal FILE|-         read a literal, print its typed text
//   kcl disasm TEXT|FILE|-     compile a function, print its byte code listing
//   kcl run TEXT [ARGS]        run a function on literal arguments, print the result
#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace kcltool {

const Command kCommands[] = {
    {"literal", "FILE|-", "read the text as a Kcl literal and print the value's typed text", runLiteral},
    {"disasm", "TEXT|FILE|-", "compile a function definition and list its byte code and constants", runDisasm},
    {"run", "TEXT [ARGS...]",
     "compile the function text, call it with the literal arguments on a fresh settings store and print the "
     "display text of the result",
     runRun},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace kcltool

namespace {

void usage()
{
    std::fprintf(stderr, "usage: kcl COMMAND ARGS\n");
    for (const kcltool::Command* c = kcltool::kCommands; c->name != nullptr; ++c)
        std::fprintf(stderr, "  kcl %s %s\n      %s\n", c->name, c->usage, c->help);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2) {
        for (const kcltool::Command* c = kcltool::kCommands; c->name != nullptr; ++c)
            if (std::strcmp(argv[1], c->name) == 0)
                return c->run(argc - 2, argv + 2);
    }
    usage();
    return kcltool::kExitUsage;
}
