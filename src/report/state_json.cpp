/*
 * Serialises one part's state by appending to a single string that part_state_json creates and
 * passes down through the helpers, so the order of the calls is the order of the members in the
 * text. Counts and totals go out as quoted decimal strings, small values as bare numbers, and byte
 * runs as hex or base64. The code here puts commas between array elements only; between object
 * members it relies on append_json_name. Nothing is changed in the state that is read.
 */
#include "report/state_json.h"

#include <cstdint>
#include <string_view>

#include "report/json_writer.h"

namespace rngscan {

namespace {

// The state's schema name, which a reader checks before anything else.
constexpr std::string_view STATE_SCHEMA = "rngscan-state";

// Writes a bare JSON number without quotes, so it suits sample values, cell indexes, ranks and the
// version, not totals that may pass what a double holds exactly.
void append_int(std::string& out, long long value) {
    out += std::to_string(value);
}

// A JSON array of `values`, each written by `append_value`.
template <typename Values, typename AppendValue>
void append_array(std::string& out, const Values& values, AppendValue append_value) {
    out += '[';
    // The comma goes before every element but the first, so an empty container gives [] and no
    // trailing comma can appear.
    bool first = true;
    for (const auto value : values) {
        if (!first) {
            out += ',';
        }
        first = false;
        append_value(out, value);
    }
    out += ']';
}

// Takes any container that a range-based for can walk; the elements keep their own type up to
// append_json_decimal_string, so none is narrowed on the way.
template <typename Values>
void append_decimal_strings(std::string& out, const Values& values) {
    append_array(out, values,
                 [](std::string& text, auto value) { append_json_decimal_string(text, value); });
}

template <typename Values>
void append_ints(std::string& out, const Values& values) {
    append_array(out, values, [](std::string& text, auto value) { append_int(text, value); });
}

// A few bytes (a Monte Carlo group's) as lowercase hex.
void append_hex(std::string& out, const std::uint8_t* bytes, std::size_t length) {
    constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    // A length of 0 gives the empty string "", not null. The high half of a byte comes first, so
    // 0x3A is written as 3a.
    for (std::size_t i = 0; i < length; ++i) {
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 0xF];
    }
    out += '"';
}

// Many bytes (the rank matrices', a birthday block's) as base64 with padding.
void append_base64(std::string& out, const std::vector<std::uint8_t>& bytes) {
    constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out += '"';
    // Four digits for every started group of three bytes, and one more for the closing quote: 5
    // bytes need (5 + 2) / 3 * 4 + 1 = 9 further characters.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4 + 1);
    std::size_t i = 0;
    // Written as i + 3 <= size because size - 3 would wrap around for inputs shorter than three
    // bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make a 24-bit word that is cut into four 6-bit digits: 0x4D 0x61 0x6E
        // becomes 19, 22, 5, 46, written TWFu. The top digit needs no mask, as the word has no
        // bits above the 24th.
        const std::uint32_t word =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += DIGITS[word >> 18];
        out += DIGITS[(word >> 12) & 63];
        out += DIGITS[(word >> 6) & 63];
        out += DIGITS[word & 63];
    }
    // One or two bytes are left over, and the missing ones count as zero bits. 0x4D alone gives
    // TQ==, and 0x4D 0x61 gives TWE=, so the text length stays a multiple of four.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t word =
            (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        out += DIGITS[word >> 18];
        out += DIGITS[(word >> 12) & 63];
        out += two ? DIGITS[(word >> 6) & 63] : '=';
        out += '=';
    }
    out += '"';
}

// The members depend on the mode: bit mode writes `ones` where byte mode writes the whole `counts`
// array. A reader has to go by `mode`, which part_state_json writes before this object.
void append_totals(std::string& out, const PartState& state) {
    const Accumulators& acc = state.acc;
    append_json_name(out, "totals");
    out += '{';
    append_json_name(out, "samples");
    append_json_decimal_string(out, acc.total_samples);
    // Bit mode gathers only the ones; the zeros follow from the samples.
    if (state.bit_mode) {
        append_json_name(out, "ones");
        append_json_decimal_string(out, acc.counts[1]);
    } else {
        append_json_name(out, "counts");
        append_decimal_strings(out, acc.counts);
    }
    append_json_name(out, "sum");
    append_json_decimal_string(out, acc.sum);
    append_json_name(out, "sum_squares");
    append_json_decimal_string(out, acc.sum_squares);
    append_json_name(out, "sum_products");
    append_json_decimal_string(out, acc.sum_products);
    append_json_name(out, "first_sample");
    append_int(out, acc.first_sample);
    append_json_name(out, "last_sample");
    append_int(out, acc.last_sample);
    out += '}';
}

// Writes the finished point counts together with the bytes that are still loose: the first
// mc_lead_fill bytes of mc_lead and the group that is not yet full.
void append_monte_carlo(std::string& out, const PartState& state) {
    const Accumulators& acc = state.acc;
    append_json_name(out, "monte_carlo");
    out += '{';
    append_json_name(out, "bounded");
    out += state.mc_bounded ? "true" : "false";
    append_json_name(out, "lead");
    append_hex(out, state.mc_lead.data(), state.mc_lead_fill);
    append_json_name(out, "points");
    append_json_decimal_string(out, static_cast<std::uint64_t>(acc.mc_points));
    append_json_name(out, "inside");
    append_json_decimal_string(out, static_cast<std::uint64_t>(acc.mc_inside));
    append_json_name(out, "group");
    // append_hex takes bytes, so the group is copied and narrowed first. mc_fill must lie between
    // 0 and MC_GROUP_SIZE, as the loop does not check it against the array. Entries from mc_fill
    // on stay unset and are not read.
    std::uint8_t group[MC_GROUP_SIZE];
    for (int i = 0; i < acc.mc_fill; ++i) {
        group[i] = static_cast<std::uint8_t>(acc.mc_group[i]);
    }
    append_hex(out, group, static_cast<std::size_t>(acc.mc_fill));
    out += '}';
}

// Most pair cells of a part stay empty, and all 65536 of them would be most
// of the line: only the others are written, as [cell, count].
void append_pairs(std::string& out, const std::vector<std::uint64_t>& pairs) {
    append_json_name(out, "pairs");
    // An empty vector means there is no table and gives null, while a table whose cells are all
    // zero gives [].
    if (pairs.empty()) {
        out += "null";
        return;
    }
    out += '[';
    bool first = true;
    // Cells come out in rising order. If only cell 258 is filled, with 7, the result is
    // [[258,"7"]].
    for (std::size_t cell = 0; cell < pairs.size(); ++cell) {
        if (pairs[cell] == 0) {
            continue;
        }
        // A flag is needed because cells are skipped: testing cell != 0 instead would put a comma
        // in front of the first pair whenever cell 0 is empty.
        if (!first) {
            out += ',';
        }
        first = false;
        out += '[';
        append_int(out, static_cast<long long>(cell));
        out += ',';
        append_json_decimal_string(out, pairs[cell]);
        out += ']';
    }
    out += ']';
}

// A null pointer stands for a state without test counts; the member is still written, as null, so
// the object has the same names either way.
void append_tests(std::string& out, const TestCounts* tests) {
    append_json_name(out, "tests");
    if (tests == nullptr) {
        out += "null";
        return;
    }
    const TestCounts& counts = *tests;
    out += '{';
    append_json_name(out, "positions");
    out += '[';
    // An array of arrays, with one inner array for each r below POSITION_PERIOD, in order.
    for (int r = 0; r < POSITION_PERIOD; ++r) {
        if (r != 0) {
            out += ',';
        }
        append_decimal_strings(out, counts.positions[r]);
    }
    out += ']';
    append_pairs(out, counts.pairs);
    append_json_name(out, "gaps");
    append_decimal_strings(out, counts.gaps);
    append_json_name(out, "gap_closed");
    out += counts.gap_closed ? "true" : "false";
    append_json_name(out, "gap_lead");
    append_json_decimal_string(out, counts.gap_lead);
    append_json_name(out, "gap_trail");
    append_json_decimal_string(out, counts.gap_trail);
    append_json_name(out, "first_byte");
    append_int(out, counts.first_byte);
    append_json_name(out, "last_byte");
    append_int(out, counts.last_byte);
    append_json_name(out, "rank_bytes");
    append_base64(out, counts.rank_bytes);
    append_json_name(out, "small_ranks");
    append_ints(out, counts.small_ranks);
    append_json_name(out, "large_ranks");
    append_ints(out, counts.large_ranks);
    append_json_name(out, "birthday_blocks");
    append_json_decimal_string(out, counts.birthday_blocks);
    append_json_name(out, "birthday_duplicates");
    append_json_decimal_string(out, counts.birthday_duplicates);
    append_json_name(out, "birthday_bounded");
    out += counts.birthday_bounded ? "true" : "false";
    append_json_name(out, "birthday_lead");
    append_base64(out, counts.birthday_lead);
    append_json_name(out, "birthday_trail");
    append_base64(out, counts.birthday_trail);
    out += '}';
}

}  // namespace

// Schema, version and mode come first, since the rest is read according to them.
std::string part_state_json(const PartState& state) {
    std::string out = "{";
    append_json_name(out, "schema");
    append_json_string(out, STATE_SCHEMA);
    append_json_name(out, "version");
    append_int(out, PART_STATE_VERSION);
    append_json_name(out, "mode");
    append_json_string(out, state.bit_mode ? "bit" : "byte");
    append_json_name(out, "input");
    out += '{';
    append_json_name(out, "name");
    // A part without a name gets null, which stays distinct from an empty name.
    if (state.input_name) {
        append_json_string(out, *state.input_name);
    } else {
        out += "null";
    }
    out += '}';
    append_json_name(out, "offset");
    append_json_decimal_string(out, state.offset);
    append_json_name(out, "length");
    append_json_decimal_string(out, state.length);
    append_totals(out, state);
    append_monte_carlo(out, state);
    append_tests(out, state.tests.get());
    out += "}\n";
    return out;
}

}  // namespace rngscan
