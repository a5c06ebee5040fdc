# What `cmake --install` puts below the prefix:
#   bin/setupjre, bin/nlsconv, share/man/man1/setupjre.1 and nlsconv.1
#   lib/libostravelle.so.1 (and its development link)
#   include/ostravelle/<folder>/*.h   the public headers, as <ostravelle/...>
#   lib/pkgconfig/ostravelle.pc, lib/cmake/ostravelle/   consumer metadata
#   lib/<multiarch>/jni/libodbcbridge.so, share/java/ostravelle-jdbcodbc.jar
#   share/doc/ostravelle/   LICENSE, NOTICE, CHANGELOG, README.md
include(CMakePackageConfigHelpers)

install(TARGETS setupjre nlsconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ostravelle EXPORT ostravelleTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ostravelle_export.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostravelle)
# Every header of a library folder is public except the internal/ folders
# and the few that say they are internal.
set(OST_INTERNAL_HEADERS "/install/admin/sha1\\.h$|/install/util/base64\\.h$|/driver/setupjre\\.h$")
foreach(dir conf nls unicode install/util install/backup install/server install/admin driver)
  install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostravelle/${dir}
          FILES_MATCHING PATTERN "*.h"
          PATTERN "internal" EXCLUDE
          REGEX "${OST_INTERNAL_HEADERS}" EXCLUDE)
endforeach()
install(FILES driver/setupjre.1 nlsconv/nlsconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE NOTICE CHANGELOG README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# pkg-config: the prefix is found from the .pc file's own place, so the
# file stays right for `cmake --install --prefix <anywhere>`.
file(RELATIVE_PATH OST_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" OST_PC_TO_PREFIX "${OST_PC_TO_PREFIX}")
set(OST_DL_FLAG "")
if(CMAKE_DL_LIBS)
  set(OST_DL_FLAG "-l${CMAKE_DL_LIBS}")
endif()
configure_file(cmake/ostravelle.pc.in ${PROJECT_BINARY_DIR}/ostravelle.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ostravelle.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(ostravelle CONFIG): the imported target ostravelle::ostravelle.
set(OST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ostravelle)
install(EXPORT ostravelleTargets NAMESPACE ostravelle:: DESTINATION ${OST_CMAKE_DIR})
configure_package_config_file(cmake/ostravelleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ostravelleConfig.cmake INSTALL_DESTINATION ${OST_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ostravelleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ostravelleConfig.cmake
              ${PROJECT_BINARY_DIR}/ostravelleConfigVersion.cmake
        DESTINATION ${OST_CMAKE_DIR})

# The bridge where Debian's Java policy puts JNI libraries (the JVM's
# java.library.path holds /usr/lib/<multiarch>/jni), its jar in share/java.
if(TARGET odbcbridge)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(ost_jni_default lib/${CMAKE_LIBRARY_ARCHITECTURE}/jni)
  else()
    set(ost_jni_default lib/jni)
  endif()
  set(OST_INSTALL_JNIDIR ${ost_jni_default} CACHE STRING "Install folder of the JNI library, below the prefix")
  install(TARGETS odbcbridge LIBRARY DESTINATION ${OST_INSTALL_JNIDIR})
  install_jar(jdbcodbc_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()
