ost_fuzzer(fuzz_nls_utf SOURCES fuzz_nls_utf.cpp LIBS ost_nls)
