# cmake -DBUILD_DIR=<build> -DSCRATCH=<dir> -DCXX=<c++> -DCC=<cc> -DLIBDIR=<lib>
#       -DBRIDGE=ON|OFF [-DJNIDIR=<dir>] -P install_layout.cmake
# Installs the build into SCRATCH/prefix and checks what lands there: the
# files a consumer and a packager need, no internal header, every public
# header compiling on its own with -I<prefix>/include only (C++, and C for
# the headers of the C interface), the installed setupjre answering
# --version through its own run path, and the installed nlsconv converting.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(failures "")
set(expected
  bin/setupjre
  bin/nlsconv
  ${LIBDIR}/libostravelle.so.1
  ${LIBDIR}/libostravelle.so
  ${LIBDIR}/pkgconfig/ostravelle.pc
  ${LIBDIR}/cmake/ostravelle/ostravelleConfig.cmake
  ${LIBDIR}/cmake/ostravelle/ostravelleConfigVersion.cmake
  ${LIBDIR}/cmake/ostravelle/ostravelleTargets.cmake
  include/ostravelle/ostravelle_export.h
  include/ostravelle/conf/param_file.h
  include/ostravelle/nls/nlsenc.h
  include/ostravelle/unicode/unistring.h
  include/ostravelle/install/server/server_install.h
  include/ostravelle/driver/server_config.h
  share/man/man1/setupjre.1
  share/man/man1/nlsconv.1
  share/doc/ostravelle/LICENSE
  share/doc/ostravelle/NOTICE
  share/doc/ostravelle/CHANGELOG)
if(BRIDGE)
  list(APPEND expected ${JNIDIR}/libodbcbridge.so share/java/ostravelle-jdbcodbc.jar)
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS ${prefix}/${f})
    string(APPEND failures "  missing: ${f}\n")
  endif()
endforeach()

# Internal headers stay in the source tree; nothing may create a top-level
# folder that shadows another library's (ICU's unicode/ above all).
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
foreach(h IN LISTS headers)
  if(h MATCHES "/internal/|^ostravelle/install/admin/sha1\\.h$|^ostravelle/install/util/base64\\.h$|^ostravelle/driver/setupjre\\.h$")
    string(APPEND failures "  internal header installed: include/${h}\n")
  elseif(NOT h MATCHES "^ostravelle/")
    string(APPEND failures "  outside include/ostravelle: include/${h}\n")
  endif()
endforeach()

# Each header alone, from an empty folder, seeing only the prefix: as C++,
# and as C for the headers of the C interface.
file(MAKE_DIRECTORY ${SCRATCH}/compile)
function(compile_alone compiler standard suffix header)
  file(WRITE ${SCRATCH}/compile/one.${suffix} "#include <${header}>\n")
  execute_process(COMMAND ${compiler} -std=${standard} -fsyntax-only -Wall -Wextra -Werror
                          -I${prefix}/include one.${suffix}
                  WORKING_DIRECTORY ${SCRATCH}/compile
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    set(failures "${failures}  include/${header} does not compile on its own (${standard}):\n${err}\n"
        PARENT_SCOPE)
  endif()
endfunction()
foreach(h IN LISTS headers)
  if(h MATCHES "\\.h$")
    compile_alone(${CXX} c++17 cpp ${h})
  endif()
endforeach()
foreach(h conf/param_file.h conf/charconv.h nls/nlsenc.h nls/linker.h nls/nlsstatus.h
          nls/encdetect.h install/backup/backup_tree.h install/util/install_helpers.h
          install/server/server_install.h install/server/components.h
          install/admin/admin_install.h install/admin/admin_support.h install/admin/password.h
          driver/server_config.h driver/package_registry.h driver/java_runtime.h)
  compile_alone(${CC} c11 c ostravelle/${h})
endforeach()

# The installed program finds the installed library through its run path.
execute_process(COMMAND ${prefix}/bin/setupjre --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^setupjre [0-9]")
  string(APPEND failures "  installed setupjre --version: status ${rc}, output [${out}], errors [${err}]\n")
endif()
# So does nlsconv, which converts through the installed library.
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "A\\B"
                COMMAND ${prefix}/bin/nlsconv -f us-ascii -t UTF-8
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "A\\B")
  string(APPEND failures "  installed nlsconv: status ${rc}, output [${out}], errors [${err}]\n")
endif()

if(failures)
  message(FATAL_ERROR "install layout below ${prefix}:\n${failures}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "install layout as expected")
