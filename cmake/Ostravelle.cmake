# Project-wide compiler settings and the helper that defines a subsystem.

set(OST_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wno-unused-parameter)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX,C>:${OST_WARNINGS}>")

if(OST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer build (scripts/tsan.sh), for the multi-threaded tests.
if(OST_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing build (clang): every unit gets coverage instrumentation and the
# sanitizers; the fuzz targets themselves link libFuzzer's driver.
if(OST_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OST_BUILD_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# ost_subsystem(NAME <target> DIRS <dir>... [EXCLUDE <regex>] [LIBS <lib>...])
# Builds every .cpp/.c file directly inside the given directories (relative
# to the calling CMakeLists) into a static archive of position-independent
# objects; files whose path matches EXCLUDE are left to another target.
# Sources include headers as "subsystem/file.h" from the source root.
# Everything is compiled with hidden visibility: only what a public header
# declares between OST_EXPORT_BEGIN and OST_EXPORT_END (ostravelle_export.h)
# leaves libostravelle.
function(ost_subsystem)
  cmake_parse_arguments(S "" "NAME;EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d ${S_DIRS})
    file(GLOB found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  # Program entry points (*_main.cpp) are not part of the library.
  list(FILTER srcs EXCLUDE REGEX "_main\\.(c|cpp)$")
  if(S_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${S_EXCLUDE}")
  endif()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${S_NAME} STATIC ${srcs})
  set_target_properties(${S_NAME} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${S_NAME} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(S_LIBS)
    target_link_libraries(${S_NAME} PUBLIC ${S_LIBS})
  endif()
endfunction()

# ost_test(<name> SOURCES <file>... LIBS <lib>...)
# A GoogleTest executable registered with CTest, one CTest entry per case.
function(ost_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    OST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
