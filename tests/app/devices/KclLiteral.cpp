#include "tests/app/devices/KclLiteral.h"

#include "core/kcl/Kcl_Compiler.h"

#include <cstring>

kest::Value kclLiteral(const char* text)
{
    kest::Kcl_Compiler compiler;
    return compiler.parseLiteral(text, int(std::strlen(text)));
}
