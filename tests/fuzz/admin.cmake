ost_fuzzer(fuzz_base64 SOURCES fuzz_base64.cpp ${PROJECT_SOURCE_DIR}/install/util/base64.cpp
           ${PROJECT_SOURCE_DIR}/install/admin/password.cpp ${PROJECT_SOURCE_DIR}/install/admin/sha1.cpp
           LIBS crypt)
