// The libFuzzer entry of one target; MORVEX_FUZZ_TARGET names it (fuzz/CMakeLists.txt).
#include "fuzz/FuzzChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const TFuzzTarget& Target()
{
    static const TFuzzTarget* target = FindFuzzTarget(MORVEX_FUZZ_TARGET);
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", MORVEX_FUZZ_TARGET);
        std::abort();
    }
    return *target;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzChecks();
    Target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        Target().Check(input);
    } catch (const TPropertyViolation& violation) {
        // A broken property is a finding like a crash: libFuzzer keeps the input.
        std::fprintf(stderr, "%s: property broken: %s\n", MORVEX_FUZZ_TARGET, violation.What.c_str());
        std::abort();
    }
    return 0;
}
