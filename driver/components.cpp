// The component table shared by the whole install library.
#include "driver/server_config.h"

extern "C" const char *const component_names[COMPONENT_COUNT] = {
    "svrcore", "jre", "jdk", "java", "ssjsdb", "webpub", "snmp", "wai"};
