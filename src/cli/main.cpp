// tintwell-cli: the command-line tool over the Tintwell core.
#include "cli/Cli.h"

int main(int argc, char** argv) { return RunCli(argc, argv); }
