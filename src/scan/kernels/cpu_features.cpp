#include "scan/kernels/cpu_features.h"

#include <cpuid.h>

namespace rngscan {

namespace {

// CPUID leaf 1, ECX.
constexpr unsigned LEAF1_ECX_FMA = 1u << 12;
constexpr unsigned LEAF1_ECX_POPCNT = 1u << 23;
constexpr unsigned LEAF1_ECX_OSXSAVE = 1u << 27;
constexpr unsigned LEAF1_ECX_AVX = 1u << 28;
// CPUID leaf 7 sub-leaf 0, EBX.
constexpr unsigned LEAF7_EBX_BMI1 = 1u << 3;
constexpr unsigned LEAF7_EBX_AVX2 = 1u << 5;
// XCR0: the operating system saves the SSE and AVX register state.
constexpr unsigned XCR0_SSE_AND_AVX = 0x6;

// Whether the OS preserves the 256-bit registers: a hypervisor that masks AVX
// may still report the instruction bits.
bool os_saves_avx_state(unsigned leaf1_ecx) {
    if ((leaf1_ecx & LEAF1_ECX_OSXSAVE) == 0 || (leaf1_ecx & LEAF1_ECX_AVX) == 0) {
        return false;
    }
    unsigned xcr0_low = 0;
    unsigned xcr0_high = 0;
    // xgetbv, spelled as bytes so this unit needs no -mxsave.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return (xcr0_low & XCR0_SSE_AND_AVX) == XCR0_SSE_AND_AVX;
}

}  // namespace

CpuFeatures detect_cpu_features() {
    CpuFeatures features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    const unsigned leaf1_ecx = ecx;
    features.fma = (leaf1_ecx & LEAF1_ECX_FMA) != 0;
    features.popcnt = (leaf1_ecx & LEAF1_ECX_POPCNT) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        features.avx2 = (ebx & LEAF7_EBX_AVX2) != 0 && os_saves_avx_state(leaf1_ecx);
        features.bmi1 = (ebx & LEAF7_EBX_BMI1) != 0;
    }
    // FMA works on the same 256-bit state as AVX.
    features.fma = features.fma && os_saves_avx_state(leaf1_ecx);
    return features;
}

bool runs_avx2_kernels(const CpuFeatures& features) {
    return features.avx2 && features.fma && features.bmi1 && features.popcnt;
}

}  // namespace rngscan
