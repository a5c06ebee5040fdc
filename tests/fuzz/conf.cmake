ost_fuzzer(fuzz_param_file SOURCES fuzz_param_file.cpp ${PROJECT_SOURCE_DIR}/conf/param_file.cpp
           ${PROJECT_SOURCE_DIR}/conf/file_writer.cpp ${PROJECT_SOURCE_DIR}/conf/file_system_calls.cpp)
