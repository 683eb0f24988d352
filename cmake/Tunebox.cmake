# tb_library(NAME DIR [DEPS ...]): a static library from every source file
# directly in DIR. New files join the library without touching the build.
function(tb_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(NOT sources)
    message(FATAL_ERROR "${name}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# tb_program(NAME OUTPUT_NAME SOURCES... LIBS ...): a program written into the bundle.
function(tb_program name output)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME "${output}"
                                           RUNTIME_OUTPUT_DIRECTORY "${TB_BUNDLE_DIR}")
endfunction()
