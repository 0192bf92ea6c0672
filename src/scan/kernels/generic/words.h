// The eight bytes at p as a little-endian word, whatever the host's order:
// the bit kernels read the bit sequence out of such words. A plain copy on
// little-endian hosts.

namespace rngscan::RNGSCAN_TARGET {
namespace {

inline std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap64(w);
    }
    return w;
}

}  // namespace
}  // namespace rngscan::RNGSCAN_TARGET
