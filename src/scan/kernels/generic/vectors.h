// The lane operations every target shares, in GCC's vector extensions: a
// target's Vec is 64-bit unsigned lanes of its width, which the operators
// add, shift and combine lane by lane, and which its own intrinsics take
// through casts. A target with a better form of an operation declares it as
// a plain function; overload resolution prefers it to the templates here.

namespace rngscan::RNGSCAN_TARGET {

// The bytes at p as words in the buffer's order, each least significant
// byte first on either byte order, as the bit kernels read them.
template <typename V>
inline V load_lanes(const std::uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t k = 0; k < sizeof v / 8; ++k) {
            v[k] = __builtin_bswap64(v[k]);
        }
    }
    return v;
}

template <typename V>
inline std::uint64_t lane_sum(V v) {
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < sizeof v / 8; ++k) {
        sum += v[k];
    }
    return sum;
}

// The one bits of a word, where the target has the instruction.
template <typename W>
inline W word_ones(W w) {
    return static_cast<W>(std::popcount(w));
}

// Each bit replaced by the sample before it: the lane moved up by one, its
// bit 0 taken from bit 63 of the lane of `before` (the vector 8 bytes
// earlier).
template <typename V>
inline V preceding_bits(V v, V before) {
    return (v << 1) | (before >> 63);
}

// The products of the low 32 bits of each lane's two factors.
template <typename V>
inline V low_products(V a, V b) {
    return (a & 0xFFFFFFFF) * (b & 0xFFFFFFFF);
}

// A full adder in each bit position: `sum` keeps the sum bits, the carries
// are returned.
template <typename V>
inline V carry_save(V& sum, V a, V b) {
    const V partial = sum ^ a;
    const V carry = sum ^ ((sum ^ b) & partial);
    sum = partial ^ b;
    return carry;
}

}  // namespace rngscan::RNGSCAN_TARGET
