ost_fuzzer(fuzz_resource_reader SOURCES fuzz_resource_reader.cpp LIBS ost_unicode)
ost_fuzzer(fuzz_regexp SOURCES fuzz_regexp.cpp LIBS ost_unicode)
ost_fuzzer(fuzz_unistring_stream SOURCES fuzz_unistring_stream.cpp LIBS ost_unicode)
