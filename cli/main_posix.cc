// qitong-wol: wakes machines from a shell, a script or cron, shows wake
// packets arriving, finds what stops them, and explains what the window
// program sends for a text.
#include "cli/program.h"

int main(int argc, char** argv) { return qitong::cli::RunProgram(argc, argv); }
