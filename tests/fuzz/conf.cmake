ost_fuzzer(fuzz_param_file SOURCES fuzz_param_file.cpp ${PROJECT_SOURCE_DIR}/conf/param_file.cpp)
