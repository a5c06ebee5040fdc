// Entry point of setupjre; the driver itself is setupjre.cpp (ost_setupjre).
#include "driver/setupjre.h"

int main(int argc, char **argv) { return setupjre_run(argc, argv); }
