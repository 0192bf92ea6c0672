// The serial products of a vector of pairs, for the targets whose vectors
// have a 16-bit multiply-add (multiply_add_pairs): x holds bytes p to
// p + VECTOR_BYTES - 1 and y those one later. In 16-bit lane k the odd byte
// b = p[2k+1] meets both neighbours a = p[2k] and c = p[2k+2], so one
// multiply-add of b with a + c gives the products a·b and b·c, and sums two
// lanes: the products of the pairs starting at every byte of the vector, in
// 32-bit lanes. `keep` clears the pairs a masked step leaves out.

namespace rngscan::RNGSCAN_TARGET {

using Halves = std::uint16_t __attribute__((vector_size(VECTOR_BYTES)));
using SerialSums = std::uint32_t __attribute__((vector_size(VECTOR_BYTES)));
constexpr std::uint64_t SERIAL_STEP_BYTES = VECTOR_BYTES;
// A 32-bit lane holds two grouped terms b·(a + c), each at most 255 · 510.
constexpr std::uint64_t SERIAL_STEP_LANE_GAIN = 2 * 255 * (255 + 255);
constexpr std::uint64_t SERIAL_LANE_MAX = 0xFFFFFFFF;
constexpr bool SERIAL_MASKED_TAIL = true;

inline SerialSums serial_step_keeping(const std::uint8_t* p, Vec keep) {
    const Halves x = reinterpret_cast<Halves>(load(p));
    const Halves y = reinterpret_cast<Halves>(load(p + 1) & keep);
    const Halves even_bytes = reinterpret_cast<Halves>(keep) & 0x00FF;
    const Halves middle = x >> 8;
    const Halves neighbours = (x & even_bytes) + (y >> 8);
    return reinterpret_cast<SerialSums>(
        multiply_add_pairs(reinterpret_cast<Vec>(middle), reinterpret_cast<Vec>(neighbours)));
}

inline SerialSums serial_step(const std::uint8_t* p) {
    return serial_step_keeping(p, ~Vec{});
}

// The unsigned 32-bit lane sums added up without wrapping.
inline std::uint64_t serial_total(SerialSums sums) {
    const Vec pairs = reinterpret_cast<Vec>(sums);
    return lane_sum((pairs & 0xFFFFFFFF) + (pairs >> 32));
}

}  // namespace rngscan::RNGSCAN_TARGET
