// Temporary until the Java runtime component lands; delete this file then.
#include "driver/java_runtime.h"
extern "C" const char *installJC(server_config_s *) { return "Java runtime component not built yet."; }
