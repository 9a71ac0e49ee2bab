#include "platform/NumberFormat.h"

#include <clocale>

namespace platform {

void useCNumberFormat() { std::setlocale(LC_NUMERIC, "C"); }

} // namespace platform
