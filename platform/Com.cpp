#include "platform/Com.h"

#ifdef _WIN32
#include <objbase.h>
#endif

namespace platform {

ComScope::ComScope()
{
#ifdef _WIN32
    // S_FALSE (already initialised on this thread) also needs its uninitialise.
    m_initialized = SUCCEEDED(CoInitialize(nullptr));
#endif
}

ComScope::~ComScope()
{
#ifdef _WIN32
    if (m_initialized)
        CoUninitialize();
#endif
}

} // namespace platform
