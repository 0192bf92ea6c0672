// Entry point.
#include "cli/driver.h"

// The value run_driver returns becomes the exit status of the process.
int main(int argc, char** argv) {
    return rngscan::run_driver(argc, argv);
}
