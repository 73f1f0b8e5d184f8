/*
 * Entry point: passes the arguments to StartProgram and returns its status.
 */
#include "shell/start_program.h"

int main(int argc, char** argv) { return qitong::StartProgram(argc, argv); }
