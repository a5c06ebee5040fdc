ost_fuzzer(fuzz_resource_reader SOURCES fuzz_resource_reader.cpp LIBS ost_unicode)
ost_fuzzer(fuzz_regexp SOURCES fuzz_regexp.cpp LIBS ost_unicode)
