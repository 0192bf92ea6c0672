// One plain pass over a file, the floor that rngscan's own throughput is held
// against: `mmap FILE` maps it and sums its bytes (the mapped path's floor);
// `read [FILE]` reads it, or standard input, in 1 MiB blocks and sums them (the
// stream path's floor). The sum is printed so the pass cannot be optimised away.
#include <fcntl.h>
#include <immintrin.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t READ_BLOCK_SIZE = std::size_t{1} << 20;
alignas(64) std::uint8_t read_block[READ_BLOCK_SIZE];

std::uint64_t sum_bytes(const std::uint8_t* data, std::size_t length) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lanes = zero;
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        lanes = _mm256_add_epi64(lanes, _mm256_sad_epu8(v, zero));
    }
    alignas(32) std::uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), lanes);
    std::uint64_t sum = parts[0] + parts[1] + parts[2] + parts[3];
    for (; i < length; ++i) {
        sum += data[i];
    }
    return sum;
}

int fail(const char* what) {
    std::perror(what);
    return 1;
}

int sum_mapped(const char* path, std::uint64_t& sum) {
    const int fd = open(path, O_RDONLY);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        return fail(path);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        return 0;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        return fail("mmap");
    }
    madvise(map, size, MADV_SEQUENTIAL);
    sum = sum_bytes(static_cast<const std::uint8_t*>(map), size);
    return 0;
}

int sum_read(int fd, std::uint64_t& sum) {
    for (;;) {
        const ssize_t n = read(fd, read_block, READ_BLOCK_SIZE);
        if (n < 0) {
            return fail("read");
        }
        if (n == 0) {
            return 0;
        }
        sum += sum_bytes(read_block, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t sum = 0;
    int status = 1;
    if (argc == 3 && std::strcmp(argv[1], "mmap") == 0) {
        status = sum_mapped(argv[2], sum);
    } else if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "read") == 0) {
        const int fd = argc == 3 ? open(argv[2], O_RDONLY) : 0;
        status = fd < 0 ? fail(argv[2]) : sum_read(fd, sum);
    } else {
        std::fputs("usage: read_baseline mmap FILE | read_baseline read [FILE]\n", stderr);
        return 2;
    }
    if (status == 0) {
        std::printf("%llu\n", static_cast<unsigned long long>(sum));
    }
    return status;
}
