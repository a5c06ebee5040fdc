// TEMPORARY: stand-ins for the Java and web publishing component steps so
// that installServer and addConfig link. DELETE THIS FILE when installJava,
// installWebPub, createJavaConfig and createWebPubConfig are implemented.
#include "install/server/components.h"

extern "C" const char *installJava(server_config_s *) { return nullptr; }
extern "C" const char *installWebPub(server_config_s *) { return nullptr; }
extern "C" const char *createJavaConfig(server_config_s *) { return nullptr; }
extern "C" const char *createWebPubConfig(server_config_s *) { return nullptr; }
