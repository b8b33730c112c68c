# Turns data files into a static library of byte arrays, one symbol a file:
# data/starter_library.csv becomes haulvane_data::starter_library_csv.
function(haulvane_embed target files)
  set(out_dir ${CMAKE_BINARY_DIR}/embedded)
  file(MAKE_DIRECTORY ${out_dir})
  set(sources "")
  set(decls "")
  foreach(f ${files})
    get_filename_component(fname ${f} NAME)
    string(MAKE_C_IDENTIFIER ${fname} ident)
    set(cpp ${out_dir}/${ident}.cpp)
    add_custom_command(OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -DIN=${f} -DOUT=${cpp} -DIDENT=${ident} -P ${CMAKE_SOURCE_DIR}/cmake/embed_one.cmake
      DEPENDS ${f} ${CMAKE_SOURCE_DIR}/cmake/embed_one.cmake VERBATIM)
    list(APPEND sources ${cpp})
    string(APPEND decls "extern const std::span<const unsigned char> ${ident};\n")
  endforeach()
  file(WRITE ${out_dir}/haulvane_data.hpp.in
    "// Generated: the compiled-in data files.\n#pragma once\n#include <span>\nnamespace haulvane_data {\n${decls}}\n")
  configure_file(${out_dir}/haulvane_data.hpp.in ${out_dir}/include/haulvane_data.hpp COPYONLY)
  if(NOT sources)
    file(WRITE ${out_dir}/empty.cpp "namespace haulvane_data {}\n")
    set(sources ${out_dir}/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${out_dir}/include)
endfunction()
