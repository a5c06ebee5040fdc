# The Java programs of the tests and benchmarks that drive the bridge:
# compiled against the bridge's jar (target jdbcodbc_jar) and run in a JVM
# that loads the built odbcbridge library.  Included by the folders of such
# programs (tests/odbcbridge, tests/jdbc, bench), after the bridge's targets
# exist.
#
#   ost_java_classes(<target> <classes dir> [ALL] [TEST_SUPPORT] SOURCES <file>...)
#     compiles SOURCES (every lint warning an error) into <classes dir>;
#     <target> builds them (and the bridge), as part of "all" with ALL.  TEST_SUPPORT adds the
#     test programs' shared classes (tests/support/java: ost.test.Checks,
#     ost.test.PgCluster).
#   ost_java_test_command(<var> <classes dir>)
#     sets <var> to the JVM command line up to the main class: -Xcheck:jni,
#     the class path (<classes dir> and the jar), the bridge's library.
#   ost_java_test_properties(<test>...)
#     the time limit, the sanitizers' environment and the output that fails
#     a test (a -Xcheck:jni warning, a FAILED: check, a sanitizer report).
#   ost_add_java_test(<name> <classes dir> <main class> <argument>...)
#     a test running the main class with the arguments, with the above.
find_package(Java REQUIRED COMPONENTS Runtime Development)

get_target_property(OST_BRIDGE_JAR jdbcodbc_jar JAR_FILE)
set(OST_JAVA_TEST_SUPPORT_DIR ${PROJECT_SOURCE_DIR}/tests/support/java)

# Under the sanitizers the JVM must load the instrumented library after the
# sanitizer's runtime; the JVM handles SEGV itself and its own allocations
# are not ours to report.  Under ThreadSanitizer likewise, with suppressions
# for the JVM's own synchronisation and the ODBC libraries' internals.
set(OST_JAVA_TEST_ENV "")
if(OST_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE ost_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(OST_JAVA_TEST_ENV
    "LD_PRELOAD=${ost_asan_runtime}"
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:detect_stack_use_after_return=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()
if(OST_TSAN)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                  OUTPUT_VARIABLE ost_tsan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(OST_JAVA_TEST_ENV
    "LD_PRELOAD=${ost_tsan_runtime}"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/odbcbridge/tsan.supp")
endif()

# -Xcheck:jni reports misuse as warnings and carries on: any of them fails the test.
set(OST_JAVA_TEST_FAIL
    "WARNING in native method|FATAL ERROR in native method|FAILED:|ERROR: AddressSanitizer|runtime error:|WARNING: ThreadSanitizer")

function(ost_java_classes target dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "ALL;TEST_SUPPORT" "" "SOURCES")
  set(sources ${arg_SOURCES})
  if(arg_TEST_SUPPORT)
    list(APPEND sources ${OST_JAVA_TEST_SUPPORT_DIR}/ost/test/Checks.java
                        ${OST_JAVA_TEST_SUPPORT_DIR}/ost/test/PgCluster.java)
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${Java_JAVAC_EXECUTABLE} -Xlint:all -Werror -cp ${OST_BRIDGE_JAR} -d ${dir} ${sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} jdbcodbc_jar ${OST_BRIDGE_JAR}
    COMMENT "Compiling the Java classes of ${target}")
  set(all "")
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS ${stamp})
  # The programs run against the library: building them builds it too.
  add_dependencies(${target} odbcbridge jdbcodbc_jar)
endfunction()

function(ost_java_test_command var dir)
  set(${var} ${Java_JAVA_EXECUTABLE} -Xcheck:jni -cp ${dir}:${OST_BRIDGE_JAR}
             -Dqor.jdbc.odbc.library=$<TARGET_FILE:odbcbridge> PARENT_SCOPE)
endfunction()

function(ost_java_test_properties)
  set_tests_properties(${ARGN} PROPERTIES
    TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${OST_JAVA_TEST_FAIL}" ENVIRONMENT "${OST_JAVA_TEST_ENV}")
endfunction()

function(ost_add_java_test name dir)
  # PARSE_ARGV keeps an argument holding ';' (a connection string) whole.
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "")
  ost_java_test_command(java ${dir})
  add_test(NAME ${name} COMMAND ${java} ${arg_UNPARSED_ARGUMENTS})
  ost_java_test_properties(${name})
endfunction()
