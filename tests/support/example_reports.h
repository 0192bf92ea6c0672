// The reports of the small known inputs, shared by the report, command-line and
// end-to-end tests: the bytes 0..255 ascending, the 13 bytes "Hello, world\n",
// the six bytes 0, 0, 0, 255, 255, 255 in bit mode, and the empty input.
#pragma once

#include <string>

namespace rngscan::testing_support {

inline constexpr char ASCENDING_TEXT[] =
    "Entropy = 8.000000 bits per byte.\n"
    "\n"
    "Optimum compression would reduce the size\n"
    "of this 256 byte file by 0 percent.\n"
    "\n"
    "Chi square distribution for 256 samples is 0.00, and randomly\n"
    "would exceed this value more than than 99.99 percent of the times.\n"
    "\n"
    "Arithmetic mean value of data bytes is 127.5000 (127.5 = random).\n"
    "Monte Carlo value for Pi is 2.857142857 (error 9.05 percent).\n"
    "Serial correlation coefficient is 0.976654 (totally uncorrelated = 0.0).\n";

// The -j line of the ascending bytes; `name` is the JSON value of the input's name.
inline std::string ascending_json(const std::string& name) {
    return "{\"schema\":1,\"input\":{\"name\":" + name +
           ",\"bytes\":\"256\"},\"mode\":\"byte\","
           "\"totals\":{\"samples\":\"256\",\"sum\":\"32640\",\"sum_squares\":\"5559680\","
           "\"sum_products\":\"5527040\",\"monte_carlo_points\":\"42\","
           "\"monte_carlo_inside\":\"30\"},"
           "\"statistics\":{\"entropy\":8,\"compression_percent\":0,\"chi_square\":0,"
           "\"chi_square_probability\":1,\"mean\":127.5,\"monte_carlo_pi\":2.857142857142857,"
           "\"monte_carlo_error_percent\":9.054318233202661,"
           "\"serial_correlation\":0.9766536964980544},"
           "\"undefined\":{}}\n";
}

inline constexpr char ASCENDING_CSV[] =
    "0,File,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n"
    "1,256,8.000000,0.000000,127.500000,2.857143,0.976654\n";

// How the -c report of "Hello, world\n" begins.
inline constexpr char HELLO_HISTOGRAM[] =
    "Value Char Occurrences Fraction\n"
    " 10                1   0.076923\n"
    " 32                1   0.076923\n"
    " 44   ,            1   0.076923\n"
    " 72   H            1   0.076923\n"
    "100   d            1   0.076923\n"
    "101   e            1   0.076923\n"
    "108   l            3   0.230769\n"
    "111   o            2   0.153846\n"
    "114   r            1   0.076923\n"
    "119   w            1   0.076923\n"
    "\n"
    "Total:            13   1.000000\n"
    "\n";

// -b -t -c: 24 zero bits, then 24 ones.
inline constexpr char SIX_BYTES_BIT_CSV_HISTOGRAM[] =
    "0,File,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n"
    "1,48,1.000000,0.000000,0.500000,4.000000,0.916667\n"
    "2,Value,Occurrences,Fraction\n"
    "3,0,24,0.500000\n"
    "3,1,24,0.500000\n";

inline constexpr char EMPTY_TEXT[] =
    "Entropy = -nan bits per byte.\n"
    "\n"
    "Optimum compression would reduce the size\n"
    "of this 0 byte file by 0 percent.\n"
    "\n"
    "Chi square distribution for 0 samples is -nan, and randomly\n"
    "would exceed this value more than than 99.99 percent of the times.\n"
    "\n"
    "Arithmetic mean value of data bytes is -nan (127.5 = random).\n"
    "Monte Carlo value for Pi is -nan (error nan percent).\n"
    "Serial correlation coefficient is undefined (all values equal!).\n";

}  // namespace rngscan::testing_support
