# cmake -DLIBRARY=<shared library> -DLIST=<list file> [-DNM=nm] [-DUPDATE=ON]
#       -P exported_symbols.cmake
# Compares the library's defined dynamic symbols (nm -D --defined-only,
# demangled, one name a line, sorted, duplicates dropped) with the list;
# fails showing every name added or gone. UPDATE=ON rewrites the list.
if(NOT NM)
  set(NM nm)
endif()
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(names)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    set(name "${CMAKE_MATCH_1}")
    # Instrumentation of a sanitizer build, no part of the interface.
    if(name MATCHES "^(__odr_asan|__asan|__ubsan|__sancov|__sanitizer)")
      continue()
    endif()
    list(APPEND names "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

if(UPDATE)
  list(JOIN names "\n" text)
  file(WRITE ${LIST} "${text}\n")
  list(LENGTH names count)
  message(STATUS "wrote ${count} names to ${LIST}")
  return()
endif()

file(STRINGS ${LIST} expected)
set(added ${names})
list(REMOVE_ITEM added ${expected})
set(gone ${expected})
list(REMOVE_ITEM gone ${names})
if(added OR gone)
  set(report "")
  foreach(n IN LISTS added)
    string(APPEND report "  + ${n}\n")
  endforeach()
  foreach(n IN LISTS gone)
    string(APPEND report "  - ${n}\n")
  endforeach()
  message(FATAL_ERROR "The exported symbols of ${LIBRARY} differ from ${LIST} "
          "(+ exported but not listed, - listed but not exported):\n${report}"
          "Change the list only with the interface (see tests/package/CMakeLists.txt).")
endif()
list(LENGTH names count)
message(STATUS "${count} exported symbols, as listed")
