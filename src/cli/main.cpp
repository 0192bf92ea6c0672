// Entry point.
#include "cli/run.h"

int main(int argc, char** argv) {
    // The returned status becomes the exit status of the process.
    return rngscan::run_program(argc, argv);
}
