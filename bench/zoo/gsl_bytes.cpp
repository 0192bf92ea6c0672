// The output of one GSL generator as bytes, for run_zoo.sh to feed to rngscan.
//
//   gsl_bytes NAME BYTES [SEED]   BYTES bytes of generator NAME, seeded with SEED
//                                 (default 12345), to standard output
//   gsl_bytes --list              every generator GSL has, one name a line
//   gsl_bytes --width NAME        b, then the bytes written a value (see below)
//
// Each value v = get - min is taken as a b-bit number, b = floor(log2(max - min + 1)),
// the whole bits of its range: v modulo 2^b. Its top floor(b / 8) whole bytes are
// written, most significant first, so a 32-bit generator gives 4 bytes a value
// and a 31-bit or 24-bit one 3. Where the range is not a power of two, v modulo
// 2^b is uniform only as far as the range is close to 2^b or 2^(b + 1): nearly so
// for the 2^31 - d and 2^32 - d ranges (minstd's 1 .. 2^31 - 2 gives 30 bits,
// two values of which come half as often as the rest), but not for ran3's
// 0 .. 10^9, whose values below 10^9 + 1 - 2^29 come twice as often as the
// others; its bytes fail for that, not for ran3.
#include <gsl/gsl_rng.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t OUTPUT_BLOCK_SIZE = std::size_t{1} << 20;
unsigned char output_block[OUTPUT_BLOCK_SIZE];

int usage() {
    std::fputs(
        "usage: gsl_bytes NAME BYTES [SEED]\n       gsl_bytes --list\n"
        "       gsl_bytes --width NAME\n",
        stderr);
    return 2;
}

bool parse_count(const char* text, unsigned long long& value) {
    if (*text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

const gsl_rng_type* find_type(const char* name) {
    for (const gsl_rng_type** t = gsl_rng_types_setup(); *t != nullptr; ++t) {
        if (std::strcmp((*t)->name, name) == 0) {
            return *t;
        }
    }
    return nullptr;
}

bool write_all(const unsigned char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("gsl_bytes: write");
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const gsl_rng_type** t = gsl_rng_types_setup(); *t != nullptr; ++t) {
            std::printf("%s\n", (*t)->name);
        }
        return 0;
    }
    const bool width_only = argc == 3 && std::strcmp(argv[1], "--width") == 0;
    const char* name = width_only ? argv[2] : argv[1];
    unsigned long long remaining = 0;
    unsigned long long seed = 12345;
    if (!width_only && (argc < 3 || argc > 4 || !parse_count(argv[2], remaining) ||
                        (argc == 4 && !parse_count(argv[3], seed)))) {
        return usage();
    }
    const gsl_rng_type* type = find_type(name);
    if (type == nullptr) {
        std::fprintf(stderr, "gsl_bytes: no generator named %s (see gsl_bytes --list)\n", name);
        return 2;
    }
    gsl_rng* rng = gsl_rng_alloc(type);
    gsl_rng_set(rng, static_cast<unsigned long>(seed));

    const std::uint64_t range = std::uint64_t{gsl_rng_max(rng)} - gsl_rng_min(rng);
    const int bits = range == UINT64_MAX ? 64 : static_cast<int>(std::bit_width(range + 1)) - 1;
    const int bytes_per_value = bits / 8;
    if (bytes_per_value == 0) {
        std::fprintf(stderr, "gsl_bytes: %s gives only %d bits a value\n", name, bits);
        return 2;
    }
    if (width_only) {
        std::printf("%d %d\n", bits, bytes_per_value);
        return 0;
    }
    const std::uint64_t mask = bits == 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
    const int dropped = bits - 8 * bytes_per_value;
    const unsigned long min = gsl_rng_min(rng);

    // Whole values only fill the block; the last one may be cut short.
    const auto per_value = static_cast<unsigned>(bytes_per_value);
    const std::size_t block_values = OUTPUT_BLOCK_SIZE / per_value;
    while (remaining > 0) {
        const unsigned long long needed = (remaining + per_value - 1) / per_value;
        const std::size_t values = needed < block_values ? needed : block_values;
        unsigned char* out = output_block;
        for (std::size_t i = 0; i < values; ++i) {
            const std::uint64_t v = ((gsl_rng_get(rng) - min) & mask) >> dropped;
            for (int shift = 8 * (bytes_per_value - 1); shift >= 0; shift -= 8) {
                *out++ = static_cast<unsigned char>(v >> shift);
            }
        }
        auto length = static_cast<std::size_t>(out - output_block);
        if (length > remaining) {
            length = static_cast<std::size_t>(remaining);
        }
        if (!write_all(output_block, length)) {
            return 1;
        }
        remaining -= length;
    }
    gsl_rng_free(rng);
    return 0;
}
