# cmake -DSOURCE_DIR=<source root> -P layers.cmake
# Checks the layer order of the library and the program:
#   unicode < nls < conf < util < backup < record < server < admin < setupjre
# A source or header of a layer may include headers of its own layer and of
# the layers below it, never of a layer above. Folders of no layer (a new
# one, tests) are not checked; a new folder joins by a line in kLayers.
cmake_minimum_required(VERSION 3.25)

# "<folder>=<rank>": the include prefix of each layer. driver/ holds two
# layers: its setupjre*.cpp and setupjre.h are the program, the rest the
# record part.
set(kLayers unicode=0 nls=1 conf=2 install/util=3 install/backup=4 driver=5
            install/server=6 install/admin=7)
set(kProgramRank 8)
# Programs of their own folder, on top of every layer.
list(APPEND kLayers nlsconv=${kProgramRank})

function(rank_of_path rel result)
  set(r -1)
  foreach(entry IN LISTS kLayers)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 folder)
    list(GET pair 1 rank)
    if(rel MATCHES "^${folder}/")
      set(r ${rank})
    endif()
  endforeach()
  if(rel MATCHES "^driver/setupjre[^/]*\\.(cpp|h)$")
    set(r ${kProgramRank})
  endif()
  set(${result} ${r} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(entry IN LISTS kLayers)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.h)
  foreach(f IN LISTS files)
    rank_of_path("${f}" own)
    get_filename_component(dir "${f}" DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" target "${line}")
      # Relative to the including file when it is there, else from the root.
      if(EXISTS ${SOURCE_DIR}/${dir}/${target})
        get_filename_component(abs ${SOURCE_DIR}/${dir}/${target} ABSOLUTE)
        file(RELATIVE_PATH target ${SOURCE_DIR} ${abs})
      endif()
      rank_of_path("${target}" theirs)
      if(theirs GREATER own)
        string(APPEND failures "  ${f} includes ${target}, a layer above its own\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Layer order unicode < nls < conf < util < backup < record < server < admin < setupjre broken:\n${failures}")
endif()
message(STATUS "every include keeps the layer order")
