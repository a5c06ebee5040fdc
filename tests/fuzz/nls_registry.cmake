ost_fuzzer(fuzz_nls_registry SOURCES fuzz_nls_registry.cpp LIBS ost_nls)
ost_fuzzer(fuzz_nls_convert SOURCES fuzz_nls_convert.cpp LIBS ost_nls)
