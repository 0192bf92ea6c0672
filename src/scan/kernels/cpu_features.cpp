#include "scan/kernels/cpu_features.h"

#include <cpuid.h>

namespace rngscan {

namespace {

// CPUID leaf 1, ECX.
constexpr unsigned LEAF1_ECX_FMA = 1u << 12;
constexpr unsigned LEAF1_ECX_POPCNT = 1u << 23;
constexpr unsigned LEAF1_ECX_OSXSAVE = 1u << 27;
constexpr unsigned LEAF1_ECX_AVX = 1u << 28;
// CPUID leaf 7 sub-leaf 0, EBX and ECX.
constexpr unsigned LEAF7_EBX_BMI1 = 1u << 3;
constexpr unsigned LEAF7_EBX_AVX2 = 1u << 5;
constexpr unsigned LEAF7_EBX_AVX512F = 1u << 16;
constexpr unsigned LEAF7_EBX_AVX512BW = 1u << 30;
constexpr unsigned LEAF7_EBX_AVX512VL = 1u << 31;
constexpr unsigned LEAF7_ECX_AVX512VPOPCNTDQ = 1u << 14;
// XCR0: the operating system saves the SSE and AVX register state; and for
// AVX-512 also the opmask registers, the upper halves of ZMM0-15 and ZMM16-31.
constexpr unsigned XCR0_SSE_AND_AVX = 0x6;
constexpr unsigned XCR0_AVX512 = 0xE6;

// XCR0's low half, or 0 where the OS has not enabled XGETBV: a hypervisor
// that masks AVX may still report the instruction bits.
unsigned saved_state(unsigned leaf1_ecx) {
    if ((leaf1_ecx & LEAF1_ECX_OSXSAVE) == 0 || (leaf1_ecx & LEAF1_ECX_AVX) == 0) {
        return 0;
    }
    unsigned xcr0_low = 0;
    unsigned xcr0_high = 0;
    // xgetbv, spelled as bytes so this unit needs no -mxsave.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    return xcr0_low;
}

}  // namespace

CpuFeatures detect_cpu_features() {
    CpuFeatures features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    const unsigned leaf1_ecx = ecx;
    const unsigned xcr0 = saved_state(leaf1_ecx);
    const bool avx_state = (xcr0 & XCR0_SSE_AND_AVX) == XCR0_SSE_AND_AVX;
    const bool avx512_state = (xcr0 & XCR0_AVX512) == XCR0_AVX512;
    // FMA works on the same 256-bit state as AVX.
    features.fma = (leaf1_ecx & LEAF1_ECX_FMA) != 0 && avx_state;
    features.popcnt = (leaf1_ecx & LEAF1_ECX_POPCNT) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        features.avx2 = (ebx & LEAF7_EBX_AVX2) != 0 && avx_state;
        features.bmi1 = (ebx & LEAF7_EBX_BMI1) != 0;
        features.avx512f = (ebx & LEAF7_EBX_AVX512F) != 0 && avx512_state;
        features.avx512bw = (ebx & LEAF7_EBX_AVX512BW) != 0 && avx512_state;
        features.avx512vl = (ebx & LEAF7_EBX_AVX512VL) != 0 && avx512_state;
        features.avx512vpopcntdq = (ecx & LEAF7_ECX_AVX512VPOPCNTDQ) != 0 && avx512_state;
    }
    return features;
}

bool runs_avx2_kernels(const CpuFeatures& features) {
    return features.avx2 && features.fma && features.bmi1 && features.popcnt;
}

bool runs_avx512_kernels(const CpuFeatures& features) {
    return runs_avx2_kernels(features) && features.avx512f && features.avx512bw &&
           features.avx512vl && features.avx512vpopcntdq;
}

}  // namespace rngscan
