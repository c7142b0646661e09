/*
 * Passes the process arguments to RunApp and returns its status.
 */
#include "app/App.h"

int main(int argc, char** argv) { return hf::RunApp(argc, argv); }
