/*
 * Passes the command line to RunWindowProgram and exits with its result.
 */
#include "windows/WindowStart.h"

int main(int argc, char** argv) {
    return spindrel::RunWindowProgram(argc, argv);
}
