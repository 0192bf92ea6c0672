/*
 * Turns one line of JSON text into a PartState, or into a short reason why it is refused. The text
 * is first parsed into a JsonValue tree; then read_head, read_totals, read_monte_carlo and
 * read_tests walk that tree and fill the state. read_head has to run first, because the later
 * steps use the offset, length and mode it stores to work out which members must be present and
 * how large several of them must be. Small typed readers check the kind and range of single
 * values, and a fault in the tree is thrown as a Refusal that read_part_state turns into its error
 * text.
 */
#include "input/state_reader.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/total_digits.h"
#include "input/json_value.h"

namespace rngscan {

namespace {

// Compared for equality with the root's `schema` member before anything else in the tree is used.
constexpr std::string_view STATE_SCHEMA = "rngscan-state";

using Kind = JsonValue::Kind;

// Thrown by refuse and caught in read_part_state, so the readers between them need no error
// return. It does not derive from std::exception, so a failure such as std::bad_alloc is not
// caught with it and leaves read_part_state as an exception.
struct Refusal {
    std::string reason;
};

// Being [[noreturn]], it ends the caller's path: the code after a failed check may rely on the
// condition without an else branch.
[[noreturn]] void refuse(std::string reason) {
    throw Refusal{std::move(reason)};
}

std::string decimal(Total value) {
    std::string digits;
    append_total_digits(digits, value);
    return digits;
}

// Where a value stands, for a refusal's reason; spelled out only then, since
// a state holds thousands of values.
struct Where {
    // Not explicit, so that a plain string literal can be passed where a Where is expected. An
    // index of -1 means the value is not an array element. Only a view of the path is kept, so the
    // characters must outlive the Where; string literals do.
    Where(const char* path, int index = -1) : path(path), index(index) {}
    Where(std::string_view path, int index) : path(path), index(index) {}
    std::string_view path;
    int index;
};

// Builds the text of a refusal: Where("totals.counts", 7) + " is out of range" gives
// "totals.counts[7] is out of range". An index of 0 is printed too; only a negative one is left
// out.
std::string operator+(const Where& where, const char* what) {
    std::string text(where.path);
    if (where.index >= 0) {
        text += "[" + std::to_string(where.index) + "]";
    }
    return text + what;
}

// The root has an empty path, so its members are named without a dot: "" and "mode" give "mode",
// while "input" and "name" give "input.name".
std::string path_of(std::string_view path, std::string_view name) {
    return path.empty() ? std::string(name) : std::string(path) + "." + std::string(name);
}

// An object holding exactly the members `names`, no other.
void check_members(const JsonValue& object, std::string_view path,
                   std::initializer_list<std::string_view> names) {
    if (object.kind != Kind::object) {
        refuse(std::string(path.empty() ? "the line" : path) + " is not an object");
    }
    // Unknown names are looked for before missing ones, so a misspelled member is reported under
    // the name that was written. Since the parser refuses duplicate names, passing both loops
    // means that the object has exactly the listed members.
    for (const std::string& key : object.names) {
        bool known = false;
        for (std::string_view name : names) {
            known = known || key == name;
        }
        if (!known) {
            refuse("unknown member " + path_of(path, key));
        }
    }
    for (std::string_view name : names) {
        if (object.member(name) == nullptr) {
            refuse("missing " + path_of(path, name));
        }
    }
}

// A member check_members has seen to.
const JsonValue& at(const JsonValue& object, std::string_view name) {
    // The pointer is not tested here. Call this only for a name that was in the list given to
    // check_members for the same object; any other name may dereference a null pointer.
    return *object.member(name);
}

// A string of decimal digits, no sign and no leading zero, up to `most`.
Total decimal_string(const JsonValue& value, const Where& path,
                     Total most = std::numeric_limits<std::uint64_t>::max()) {
    const std::string& text = value.text;
    // The kind must be tested as well as the text, because a JSON number keeps its digits in
    // `text` too: "5" is accepted here and a bare 5 is not. "0" passes, while "" and "007" are
    // refused, so each value has one spelling.
    if (value.kind != Kind::string || text.empty() || (text.size() > 1 && text[0] == '0')) {
        refuse(path + " is not a string of decimal digits");
    }
    // Up to 19 digits fit 64 bits whatever they are; a longer string is
    // checked against `most` digit by digit.
    constexpr std::size_t SAFE_DIGITS = 19;
    Total total = 0;
    // The first 19 digits are gathered in plain 64-bit arithmetic. Even nineteen nines stay below
    // 2^64, so this part needs no overflow test.
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            refuse(path + " is not a string of decimal digits");
        }
        const auto digit = static_cast<unsigned>(c - '0');
        if (i < SAFE_DIGITS) {
            head = head * 10 + digit;
            total = head;
            continue;
        }
        // Tests whether total * 10 + digit would exceed `most` without computing it, so nothing
        // can overflow. With `most` 18446744073709551615 and the first 19 digits read as
        // 1844674407370955161, a last digit 5 gives the limit 1844674407370955161 and passes; a 6
        // gives 1844674407370955160 and is refused.
        if (total > (most - digit) / 10) {
            refuse(path + " is out of range");
        }
        total = total * 10 + digit;
    }
    // The loop compares with `most` only from the twentieth digit on, so a shorter string is
    // checked here.
    if (total > most) {
        refuse(path + " is out of range");
    }
    return total;
}

// The cast loses nothing: decimal_string's default limit is the largest 64-bit value, so a greater
// one has been refused by then.
std::uint64_t count(const JsonValue& value, const Where& path) {
    return static_cast<std::uint64_t>(decimal_string(value, path));
}

// A JSON integer (no fraction, no exponent) in [low, high].
long long integer(const JsonValue& value, const Where& path, long long low, long long high) {
    const std::string& text = value.text;
    // `i` is where the digits begin: 1 after a minus sign, otherwise 0. A fraction or an exponent
    // is refused because its '.', 'e' or 'E' is not a digit.
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool integral = value.kind == Kind::number && i < text.size() &&
                          text.find_first_not_of("0123456789", i) == std::string::npos;
    if (!integral) {
        refuse(path + " is not an integer");
    }
    // Seven digits at most, which covers the largest version accepted, 9999999. The limit also
    // keeps std::stoll below from throwing std::out_of_range, which read_part_state would not
    // catch.
    if (text.size() - i > 7) {
        refuse(path + " is out of range");
    }
    const long long magnitude = std::stoll(text.substr(i));
    const long long number = i == 1 ? -magnitude : magnitude;
    if (number < low || number > high) {
        refuse(path + " is out of range");
    }
    return number;
}

bool boolean(const JsonValue& value, const Where& path) {
    if (value.kind != Kind::boolean) {
        refuse(path + " is not true or false");
    }
    return value.boolean;
}

// The size must match exactly, so callers may index up to `size` without a further test. The value
// itself is returned so that the check can wrap an expression; some callers want only the check
// and drop the result.
const JsonValue& array(const JsonValue& value, const Where& path, std::size_t size) {
    if (value.kind != Kind::array) {
        refuse(path + " is not an array");
    }
    if (value.items.size() != size) {
        refuse(path + " holds " + std::to_string(value.items.size()) + " values, not " +
               std::to_string(size));
    }
    return value;
}

// Takes lower-case digits only, so each byte has one spelling. An empty string is valid and gives
// no bytes.
std::vector<std::uint8_t> hex_bytes(const JsonValue& value, const Where& path) {
    const std::string& text = value.text;
    if (value.kind != Kind::string || text.size() % 2 != 0) {
        refuse(path + " is not a string of hex digit pairs");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned byte = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else {
                refuse(path + " is not a string of hex digit pairs");
            }
            // The first digit of a pair is the high half: "a3" gives 10, then 10 * 16 + 3 = 163.
            byte = byte * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return bytes;
}

// Gives 0 to 63, or -1 for any other character. '=' is among those, which is how base64_bytes
// refuses padding outside the end of the text.
int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Padded base64 in its one canonical form (the unused bits of the last digit zero).
std::vector<std::uint8_t> base64_bytes(const JsonValue& value, const Where& path) {
    const std::string& text = value.text;
    if (value.kind != Kind::string || text.size() % 4 != 0) {
        refuse(path + " is not base64");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted in the last group of four only. In an earlier group `pad` stays 0, so
        // a '=' there goes to base64_digit and is refused.
        const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // A single '=' has to be the fourth character. "QQ=A" also counts as one, but has it in
        // third place.
        if (pad == 1 && text[i + 2] == '=') {
            refuse(path + " is not base64");
        }
        std::uint32_t word = 0;
        for (std::size_t k = i; k < i + 4 - pad; ++k) {
            const int digit = base64_digit(text[k]);
            if (digit < 0) {
                refuse(path + " is not base64");
            }
            word = word << 6 | static_cast<std::uint32_t>(digit);
        }
        // Moves the digits to the top of the 24-bit group, as if the padding were zero digits, so
        // the bytes are taken from the same places whatever the padding. "QQ==" gives 16 * 64 + 16
        // = 1040, shifted by 12 bits to 0x410000, and so the one byte 0x41.
        word <<= 6 * pad;
        // The bits below the last whole byte must be zero, or several texts would decode to the
        // same bytes. "QR==" becomes 0x411000, whose low 16 bits are not zero, and is refused
        // although its first byte would also be 0x41.
        if ((pad == 1 && (word & 0xFF) != 0) || (pad == 2 && (word & 0xFFFF) != 0)) {
            refuse(path + " is not base64");
        }
        bytes.push_back(static_cast<std::uint8_t>(word >> 16));
        if (pad < 2) {
            bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        }
        if (pad < 1) {
            bytes.push_back(static_cast<std::uint8_t>(word));
        }
    }
    return bytes;
}

// Checks the schema and version before the list of members, so a line of another version is
// refused for its version and not for a member this layout does not know. It also stores the mode,
// offset and length that the other readers depend on.
void read_head(const JsonValue& root, PartState& state) {
    const JsonValue* schema = root.member("schema");
    if (root.kind != Kind::object || schema == nullptr || schema->kind != Kind::string ||
        schema->text != STATE_SCHEMA) {
        refuse("not a rngscan state");
    }
    const JsonValue* version = root.member("version");
    if (version == nullptr) {
        refuse("missing version");
    }
    const long long number = integer(*version, "version", 0, 9999999);
    if (number != PART_STATE_VERSION) {
        refuse("version " + std::to_string(number) + ", this program reads " +
               std::to_string(PART_STATE_VERSION));
    }
    // This also covers `totals`, `monte_carlo` and `tests`, which read_part_state later takes from
    // the root with at().
    check_members(root, "",
                  {"schema", "version", "mode", "input", "offset", "length", "totals",
                   "monte_carlo", "tests"});
    const JsonValue& mode = at(root, "mode");
    if (mode.kind != Kind::string || (mode.text != "byte" && mode.text != "bit")) {
        refuse("mode is not \"byte\" or \"bit\"");
    }
    state.bit_mode = mode.text == "bit";
    const JsonValue& input = at(root, "input");
    check_members(input, "input", {"name"});
    const JsonValue& name = at(input, "name");
    if (name.kind == Kind::string) {
        state.input_name = name.text;
    } else if (name.kind != Kind::null) {
        refuse("input.name is not a string or null");
    }
    state.offset = count(at(root, "offset"), "offset");
    state.length = count(at(root, "length"), "length");
    // Written as a subtraction because offset + length itself could wrap around. Later sums of the
    // offset and a number of bytes within the part, as in read_ranks, rely on this.
    if (state.length > std::numeric_limits<std::uint64_t>::max() - state.offset) {
        refuse("offset + length is out of range");
    }
}

// Recomputes what it can from the counts and refuses totals that disagree. Needs bit_mode and
// length from read_head.
void read_totals(const JsonValue& totals, PartState& state) {
    Accumulators& acc = state.acc;
    const int top = state.bit_mode ? 1 : 255;
    // The mode picks the member: `ones` in bit mode, `counts` in byte mode. The one that belongs
    // to the other mode is refused as unknown.
    check_members(totals, "totals",
                  {"samples", state.bit_mode ? "ones" : "counts", "sum", "sum_squares",
                   "sum_products", "first_sample", "last_sample"});
    acc.total_samples = count(at(totals, "samples"), "totals.samples");
    const Total samples = acc.total_samples;
    // A sample is a bit in bit mode and a byte otherwise, so 10 bytes must report 80 or 10
    // samples.
    const Total expected = state.bit_mode ? Total{state.length} * 8 : Total{state.length};
    if (samples != expected) {
        refuse("samples are " + decimal(samples) + ", a length of " + decimal(state.length) +
               " bytes holds " + decimal(expected));
    }
    Total counted = 0;
    Total sum = 0;
    Total squares = 0;
    if (state.bit_mode) {
        acc.counts[1] = count(at(totals, "ones"), "totals.ones");
        if (acc.counts[1] > acc.total_samples) {
            refuse("ones are " + decimal(acc.counts[1]) + ", samples only " + decimal(samples));
        }
        // Only the ones are written in bit mode, so there is no separate count to add up and the
        // comparison with `samples` below holds by construction. As 1 * 1 = 1, the sum and the sum
        // of squares both equal the number of ones.
        counted = samples;
        sum = squares = acc.counts[1];
    } else {
        const JsonValue& counts = array(at(totals, "counts"), "totals.counts", 256);
        for (int v = 0; v < 256; ++v) {
            acc.counts[v] = count(counts.items[v], Where("totals.counts", v));
            counted += acc.counts[v];
            // The count is widened to Total before multiplying, so the product is not formed in
            // the count's own type. Three samples of value 200 add 600 to the sum and 120000 to
            // the squares.
            sum += Total{acc.counts[v]} * v;
            squares += Total{acc.counts[v]} * v * v;
        }
    }
    if (counted != samples) {
        refuse("counts add up to " + decimal(counted) + ", samples say " + decimal(samples));
    }
    // The three sums may use the whole range of Total; the default limit of decimal_string would
    // hold them to 64 bits.
    const Total most = std::numeric_limits<Total>::max();
    acc.sum = decimal_string(at(totals, "sum"), "totals.sum", most);
    acc.sum_squares = decimal_string(at(totals, "sum_squares"), "totals.sum_squares", most);
    acc.sum_products = decimal_string(at(totals, "sum_products"), "totals.sum_products", most);
    if (acc.sum != sum) {
        refuse("sum is " + decimal(acc.sum) + ", the counts give " + decimal(sum));
    }
    if (acc.sum_squares != squares) {
        refuse("sum_squares is " + decimal(acc.sum_squares) + ", the counts give " +
               decimal(squares));
    }
    // Each product of neighbours is at most the mean of their squares.
    if (acc.sum_products > acc.sum_squares) {
        refuse("sum_products " + decimal(acc.sum_products) + " exceeds sum_squares " +
               decimal(acc.sum_squares));
    }
    // An empty part has no samples, so its low and high bounds coincide: first_sample must be
    // exactly -1 and last_sample exactly 0. Otherwise both must be sample values, from 0 to `top`.
    const bool empty = state.length == 0;
    acc.first_sample = static_cast<std::int32_t>(integer(
        at(totals, "first_sample"), "totals.first_sample", empty ? -1 : 0, empty ? -1 : top));
    acc.last_sample = static_cast<std::uint32_t>(
        integer(at(totals, "last_sample"), "totals.last_sample", 0, empty ? 0 : top));
}

void read_monte_carlo(const JsonValue& mc, PartState& state) {
    Accumulators& acc = state.acc;
    check_members(mc, "monte_carlo", {"bounded", "lead", "points", "inside", "group"});
    // Groups begin at the whole input's multiples of MC_GROUP_SIZE.
    const std::uint64_t to_group = (MC_GROUP_SIZE - state.offset % MC_GROUP_SIZE) % MC_GROUP_SIZE;
    // The part is bounded when a group begins inside it. Bytes before that point are the lead; the
    // rest make whole groups and a remainder. If groups were 10 bytes, offset 23 and length 40
    // would give a lead of 7, then 33 grouped bytes: 3 points and 3 bytes left over. A part that
    // ends before or at the next group start is all lead, with no points.
    const bool bounded = to_group < state.length;
    const std::uint64_t lead = bounded ? to_group : state.length;
    const std::uint64_t grouped = bounded ? state.length - to_group : 0;
    state.mc_bounded = boolean(at(mc, "bounded"), "monte_carlo.bounded");
    if (state.mc_bounded != bounded) {
        refuse(std::string("monte_carlo.bounded is ") + (bounded ? "false" : "true") +
               ", the offset and length say " + (bounded ? "true" : "false"));
    }
    const std::vector<std::uint8_t> lead_bytes = hex_bytes(at(mc, "lead"), "monte_carlo.lead");
    // Must come before the copy: it holds the number of bytes to `lead`, which is always less than
    // MC_GROUP_SIZE.
    if (lead_bytes.size() != lead) {
        refuse("monte_carlo.lead holds " + std::to_string(lead_bytes.size()) +
               " bytes, the offset and length say " + std::to_string(lead));
    }
    std::copy(lead_bytes.begin(), lead_bytes.end(), state.mc_lead.begin());
    state.mc_lead_fill = static_cast<std::uint8_t>(lead);
    const std::uint64_t points = count(at(mc, "points"), "monte_carlo.points");
    if (points != grouped / MC_GROUP_SIZE) {
        refuse("monte_carlo.points are " + decimal(points) + ", the offset and length say " +
               decimal(grouped / MC_GROUP_SIZE));
    }
    const std::uint64_t inside = count(at(mc, "inside"), "monte_carlo.inside");
    if (inside > points) {
        refuse("monte_carlo.inside " + decimal(inside) + " exceeds the points");
    }
    acc.mc_points = static_cast<std::int64_t>(points);
    acc.mc_inside = static_cast<std::int64_t>(inside);
    const std::vector<std::uint8_t> group = hex_bytes(at(mc, "group"), "monte_carlo.group");
    // The bytes after the last whole group, again fewer than MC_GROUP_SIZE, which bounds the copy
    // into mc_group and the value of mc_fill.
    if (group.size() != grouped % MC_GROUP_SIZE) {
        refuse("monte_carlo.group holds " + std::to_string(group.size()) +
               " bytes, the offset and length say " + decimal(grouped % MC_GROUP_SIZE));
    }
    std::copy(group.begin(), group.end(), acc.mc_group.begin());
    acc.mc_fill = static_cast<std::int32_t>(group.size());
}

// [cell, count] for each pair cell that is not empty, cells ascending.
std::vector<std::uint64_t> read_pairs(const JsonValue& value) {
    // null gives an empty vector, while an empty array gives a full table of PAIR_CELLS zeros, so
    // the two stay distinct for the caller.
    if (value.kind == Kind::null) {
        return {};
    }
    if (value.kind != Kind::array) {
        refuse("tests.pairs is not an array or null");
    }
    std::vector<std::uint64_t> pairs(PAIR_CELLS, 0);
    // Starts below the first cell so that cell 0 is accepted. Since each cell must be greater than
    // the one before, a repeated cell is refused as well and cannot overwrite an earlier count.
    long long previous = -1;
    for (const JsonValue& item : value.items) {
        // Called for its check alone: the item must hold two values before items[0] and items[1]
        // are used.
        array(item, "tests.pairs item", 2);
        const long long cell = integer(item.items[0], "tests.pairs cell", 0, PAIR_CELLS - 1);
        if (cell <= previous) {
            refuse("tests.pairs cells are not ascending at " + std::to_string(cell));
        }
        const std::uint64_t n = count(item.items[1], "tests.pairs count");
        // A cell with no count has to be left out, so a zero is refused and a table has a single
        // written form.
        if (n == 0) {
            refuse("tests.pairs cell " + std::to_string(cell) + " is written with no count");
        }
        pairs[static_cast<std::size_t>(cell)] = n;
        previous = cell;
    }
    return pairs;
}

// A rank is known exactly for the matrices wholly among the part's rank
// bytes [offset, offset + held): a known rank elsewhere would be taken for
// the input's when parts join.
template <std::size_t N>
void read_ranks(const JsonValue& value, const Where& path, std::array<std::int16_t, N>& ranks,
                int size, std::uint64_t offset, std::uint64_t held) {
    array(value, path, N);
    // One bit for each matrix entry: a size of 32 would take 32 * 32 / 8 = 128 bytes.
    const std::uint64_t matrix_bytes = std::uint64_t(size) * size / 8;
    for (std::size_t m = 0; m < N; ++m) {
        const Where where(path.path, static_cast<int>(m));
        // With UNKNOWN_RANK as the lower bound, the marker itself gets through the range check.
        ranks[m] = static_cast<std::int16_t>(integer(value.items[m], where, UNKNOWN_RANK, size));
        // Both ends must lie inside the held bytes. With matrices of 128 bytes, offset 100 and 200
        // bytes held, the range is [100, 300): matrix 1, bytes 128 to 255, is held whole, while
        // matrices 0 and 2 are cut and must be unknown.
        const bool held_whole =
            m * matrix_bytes >= offset && (m + 1) * matrix_bytes <= offset + held;
        if ((ranks[m] != UNKNOWN_RANK) != held_whole) {
            refuse(where + (held_whole ? " is unknown for a matrix the part holds"
                                       : " is known for a matrix the part does not hold"));
        }
    }
}

// Gives a null pointer when `tests` is null. Otherwise it fills a new TestCounts, using the
// offset, length and mode already in `state`; a refusal part way releases it.
std::unique_ptr<TestCounts> read_tests(const JsonValue& value, const PartState& state) {
    if (value.kind == Kind::null) {
        return nullptr;
    }
    check_members(
        value, "tests",
        {"positions", "pairs", "gaps", "gap_closed", "gap_lead", "gap_trail", "first_byte",
         "last_byte", "rank_bytes", "small_ranks", "large_ranks", "birthday_blocks",
         "birthday_duplicates", "birthday_bounded", "birthday_lead", "birthday_trail"});
    auto counts = std::make_unique<TestCounts>();
    // These three are not members of `tests` in the text; they are taken from the head, so they
    // cannot disagree with it.
    counts->begin = state.offset;
    counts->length = state.length;
    counts->bit_mode = state.bit_mode;
    const JsonValue& positions = array(at(value, "positions"), "tests.positions", POSITION_PERIOD);
    for (int r = 0; r < POSITION_PERIOD; ++r) {
        const Where path("tests.positions", r);
        const JsonValue& row = array(positions.items[r], path, 256);
        for (int v = 0; v < 256; ++v) {
            // The row's path is used for each of its 256 values, so a refusal names the row but
            // not the column.
            counts->positions[r][v] = count(row.items[v], path);
        }
    }
    counts->pairs = read_pairs(at(value, "pairs"));
    const JsonValue& gaps = array(at(value, "gaps"), "tests.gaps", GAP_CELLS);
    for (int cell = 0; cell < GAP_CELLS; ++cell) {
        counts->gaps[cell] = count(gaps.items[cell], "tests.gaps");
    }
    counts->gap_closed = boolean(at(value, "gap_closed"), "tests.gap_closed");
    counts->gap_lead = count(at(value, "gap_lead"), "tests.gap_lead");
    counts->gap_trail = count(at(value, "gap_trail"), "tests.gap_trail");
    // Bit mode counts no gaps: its gap fields are whatever joining parts left.
    if (!state.bit_mode && (counts->gap_lead > state.length || counts->gap_trail > state.length ||
                            (!counts->gap_closed && (counts->gap_lead != state.length ||
                                                     counts->gap_trail != state.length)))) {
        // With no closed gap, the lead and the trail must each span the whole part: for length 10,
        // a lead of 4 and a trail of 10 are refused unless gap_closed is true.
        refuse("tests.gap_lead and gap_trail do not fit a length of " + decimal(state.length));
    }
    counts->first_byte =
        static_cast<std::uint8_t>(integer(at(value, "first_byte"), "tests.first_byte", 0, 255));
    counts->last_byte =
        static_cast<std::uint8_t>(integer(at(value, "last_byte"), "tests.last_byte", 0, 255));
    counts->rank_bytes = base64_bytes(at(value, "rank_bytes"), "tests.rank_bytes");
    // The part holds the input's bytes [offset, RANK_BYTES) that lie in it.
    const std::uint64_t rank_bytes =
        state.offset < RANK_BYTES ? std::min(state.length, RANK_BYTES - state.offset) : 0;
    // A part that starts at or beyond RANK_BYTES must hold none. The same number is passed to
    // read_ranks below as the bytes held, so the ranks are checked against a size already
    // confirmed.
    if (counts->rank_bytes.size() != rank_bytes) {
        refuse("tests.rank_bytes holds " + std::to_string(counts->rank_bytes.size()) +
               " bytes, the offset and length say " + decimal(rank_bytes));
    }
    read_ranks(at(value, "small_ranks"), "tests.small_ranks", counts->small_ranks, RANK_SMALL_SIZE,
               state.offset, rank_bytes);
    read_ranks(at(value, "large_ranks"), "tests.large_ranks", counts->large_ranks, RANK_LARGE_SIZE,
               state.offset, rank_bytes);
    counts->birthday_blocks = count(at(value, "birthday_blocks"), "tests.birthday_blocks");
    counts->birthday_duplicates =
        count(at(value, "birthday_duplicates"), "tests.birthday_duplicates");
    // Comes before the next check so that the product there is at most BIRTHDAY_BLOCKS *
    // BIRTHDAY_POINTS and not that of an arbitrary 64-bit count.
    if (counts->birthday_blocks > BIRTHDAY_BLOCKS) {
        refuse("tests.birthday_blocks is out of range");
    }
    if (counts->birthday_duplicates > counts->birthday_blocks * BIRTHDAY_POINTS) {
        refuse("tests.birthday_duplicates exceed what the blocks hold");
    }
    counts->birthday_bounded = boolean(at(value, "birthday_bounded"), "tests.birthday_bounded");
    counts->birthday_lead = base64_bytes(at(value, "birthday_lead"), "tests.birthday_lead");
    counts->birthday_trail = base64_bytes(at(value, "birthday_trail"), "tests.birthday_trail");
    // Each piece must be shorter than a block, and the two together may not be longer than the
    // part. Empty pieces pass.
    if (counts->birthday_lead.size() >= BIRTHDAY_BLOCK_BYTES ||
        counts->birthday_trail.size() >= BIRTHDAY_BLOCK_BYTES ||
        counts->birthday_lead.size() + counts->birthday_trail.size() > state.length) {
        refuse("tests.birthday_lead and birthday_trail do not fit a block or the part");
    }
    return counts;
}

}  // namespace

// Nothing of a refused line reaches the caller, since the state is a local object returned only
// after all four readers succeed.
std::optional<PartState> read_part_state(std::string_view line, std::string& error) {
    // Removes one newline only. A line holding just a newline becomes empty and gets its own
    // reason below instead of a parser error.
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        error = "empty line";
        return std::nullopt;
    }
    std::optional<JsonValue> root = parse_json(line, error);
    // parse_json has already put its reason in `error`, so it is passed on unchanged.
    if (!root) {
        return std::nullopt;
    }
    try {
        PartState state;
        // The order matters: read_head confirms the root's members, which the at() calls below
        // need, and sets the fields that the other readers check against.
        read_head(*root, state);
        read_totals(at(*root, "totals"), state);
        read_monte_carlo(at(*root, "monte_carlo"), state);
        state.tests = read_tests(at(*root, "tests"), state);
        return state;
    } catch (const Refusal& refusal) {
        error = refusal.reason;
        return std::nullopt;
    }
}

}  // namespace rngscan
