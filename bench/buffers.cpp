#include "buffers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace rngscan::bench {
namespace {

constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t MIB = 1024 * KIB;

// Room for both starts: up to 63 bytes to reach a 64-byte boundary, then the
// 64 bytes that put the aligned start after the mapped one, which leaves a
// byte before each start.
constexpr std::uint64_t BUFFER_ALIGNMENT = 64;
constexpr std::uint64_t BUFFER_SLACK = 2 * BUFFER_ALIGNMENT;

// Fixed so that every run scans the same bytes.
constexpr std::uint64_t RANDOM_SEED = 0x9e3779b97f4a7c15;

struct SharedBuffer {
    std::unique_ptr<std::uint8_t[]> storage;
    BufferView view;
};

// splitmix64: fast, and good enough to keep the kernels off their shortcuts
// for repeated words.
std::uint64_t next_random(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

void fill(std::uint8_t* data, std::uint64_t size, Contents contents) {
    if (contents == Contents::zero) {
        std::memset(data, 0, size);
        return;
    }
    std::uint64_t state = RANDOM_SEED;
    for (std::uint64_t offset = 0; offset < size; offset += sizeof(std::uint64_t)) {
        const std::uint64_t word = next_random(state);
        std::memcpy(data + offset, &word, std::min<std::uint64_t>(sizeof word, size - offset));
    }
}

SharedBuffer make_buffer(const BufferCase& buffer_case) {
    const std::uint64_t size = buffer_case.length + BUFFER_SLACK;
    SharedBuffer buffer{std::make_unique_for_overwrite<std::uint8_t[]>(size), {}};
    fill(buffer.storage.get(), size, buffer_case.contents);

    const auto address = reinterpret_cast<std::uintptr_t>(buffer.storage.get());
    const std::uint64_t to_boundary =
        (BUFFER_ALIGNMENT - address % BUFFER_ALIGNMENT) % BUFFER_ALIGNMENT;
    const std::uint8_t* boundary = buffer.storage.get() + to_boundary;
    buffer.view = {boundary + 1, boundary + BUFFER_ALIGNMENT, buffer_case.length};
    return buffer;
}

}  // namespace

std::vector<BufferCase> buffer_cases() {
    struct Size {
        const char* name;
        std::uint64_t length;
    };
    constexpr Size sizes[] = {{"l2", 256 * KIB}, {"l3", 8 * MIB}, {"memory", 256 * MIB}};

    std::vector<BufferCase> cases;
    for (const Size& size : sizes) {
        cases.push_back({std::string(size.name) + "/random", size.length, Contents::random});
        cases.push_back({std::string(size.name) + "/zero", size.length, Contents::zero});
    }
    return cases;
}

const BufferView& shared_buffer(const BufferCase& buffer_case) {
    static std::map<std::string, SharedBuffer> buffers;
    auto found = buffers.find(buffer_case.name);
    if (found == buffers.end()) {
        found = buffers.emplace(buffer_case.name, make_buffer(buffer_case)).first;
    }
    return found->second.view;
}

}  // namespace rngscan::bench
