# The engine's source over the static archive: the fuzz build makes no
# shared library.
ost_fuzzer(fuzz_nlsconv_pieces SOURCES fuzz_nlsconv_pieces.cpp ${PROJECT_SOURCE_DIR}/nlsconv/conversion.cpp
           LIBS ost_nls)
