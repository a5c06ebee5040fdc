ost_fuzzer(fuzz_nls_tables SOURCES fuzz_nls_tables.cpp LIBS ost_nls)
ost_fuzzer(fuzz_nls_detect SOURCES fuzz_nls_detect.cpp LIBS ost_nls)
