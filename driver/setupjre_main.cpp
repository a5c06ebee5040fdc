// Entry point of setupjre; the driver's work lives in the ost_driver archive.
#include "driver/setupjre.h"

int main(int argc, char **argv) { return setupjre_run(argc, argv); }
