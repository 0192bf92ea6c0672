// Entry point. This unit and cpu_check are built without AVX2/FMA/BMI/POPCNT so
// that a processor lacking them gets a diagnostic instead of a fault.
#include "cli/cpu_check.h"
#include "cli/driver.h"

int main(int argc, char** argv) {
    if (!rngscan::check_cpu_features(rngscan::detect_cpu_features())) {
        return 2;
    }
    return rngscan::run_driver(argc, argv);
}
