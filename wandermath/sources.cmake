# The library's sources, shared by the native build and the Windows DLL build.
set(WANDERMATH_SOURCE_NAMES adev.c counter.c factors.c fit.c mtie.c probe.c tvar.c)
