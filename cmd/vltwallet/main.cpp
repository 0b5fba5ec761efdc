/*
 * Passes the arguments to the command-line code and returns its status.
 */
#include "cli/main.h"

int main(int argc, char** argv) { return vlt::cli::Main(argc, argv); }
