// Detection of the vector units the effects use.
#include "effects/simd.h"

bool cpu_has_avx2()
{
#if VORN_X86_VECTORS
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
