# Binary files that the programs carry inside them.

find_program(IXORA_X86_AS NAMES x86_64-linux-gnu-as as REQUIRED)
find_program(IXORA_X86_OBJCOPY NAMES x86_64-linux-gnu-objcopy objcopy REQUIRED)

# Everything that has to be generated before the sources can be read, by a compiler or a linter.
add_custom_target(embedded_files)

# ixora_assemble(<output> <source> [<symbol>=<value>...])
# Assembles a flat binary into the current build directory. Any .inc file beside the source may be included.
function(ixora_assemble output source)
  cmake_path(ABSOLUTE_PATH source)
  cmake_path(GET source PARENT_PATH directory)
  file(GLOB includes ${directory}/*.inc)
  list(TRANSFORM ARGN PREPEND --defsym= OUTPUT_VARIABLE symbols)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${IXORA_X86_AS} --32 --fatal-warnings -I ${directory} ${symbols} -o ${output}.o ${source}
    COMMAND ${IXORA_X86_OBJCOPY} -O binary -j .text ${output}.o ${output}
    DEPENDS ${source} ${includes}
    VERBATIM)
endfunction()

# ixora_embed(<library> <name> <file> [<name> <file>...])
# Makes an interface library through which #include "<name>.inc" gives the bytes of <file> as an initialiser
# list. A relative <file> lies in the current build directory.
function(ixora_embed library)
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/${library})
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/bytes_to_list.cmake)
  while(ARGN)
    list(POP_FRONT ARGN name file)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    add_custom_command(
      OUTPUT ${directory}/${name}.inc
      COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${directory}/${name}.inc -P ${script}
      DEPENDS ${file} ${script}
      VERBATIM)
    list(APPEND lists ${directory}/${name}.inc)
  endwhile()
  add_library(${library} INTERFACE ${lists})
  target_include_directories(${library} INTERFACE ${directory})
  add_dependencies(embedded_files ${library})
endfunction()

# ixora_image(<option> <description> <stand-in> <source> [<symbol>=<value>...])
# Declares a build option that names a real image. While it is empty, the stand-in is assembled and named.
function(ixora_image option description stand_in source)
  set(${option} "" CACHE FILEPATH "${description} (empty: a stand-in)")
  if(NOT ${option})
    ixora_assemble(${stand_in} ${source} ${ARGN})
    set(${option} ${stand_in} PARENT_SCOPE)
  endif()
endfunction()
