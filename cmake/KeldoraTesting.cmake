# Test helpers shared by the native and the Windows build.
include_guard(GLOBAL)
enable_testing()

# GoogleTest from Debian's source package, built with whatever compiler this build uses.
function(keldora_use_googletest)
  if(TARGET gtest_main)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -w)
    endif()
  endforeach()
endfunction()

# keldora_add_gtest(NAME sources... [LIBS libs...] [LABELS labels...])
# One ctest entry per test binary. Under the Windows build the binary runs through
# CMAKE_CROSSCOMPILING_EMULATOR (Wine); those tests are labelled "wine" and run one at a time.
function(keldora_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  keldora_use_googletest()
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  set(labels ${ARG_LABELS})
  if(WIN32)
    list(APPEND labels wine)
  else()
    list(APPEND labels native)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 900)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# keldora_add_fuzz_target(NAME sources... [LIBS libs...])
# The target defines LLVMFuzzerTestOneInput. Every build replays fuzz/<NAME>/corpus
# through it as a test (so findings kept there stay fixed); with KELDORA_LIBFUZZER
# a real libFuzzer binary NAME_fuzzer is built as well.
function(keldora_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(srcs ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  add_executable(${name}_replay ${srcs} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/${name}/corpus)
  add_test(NAME fuzz_replay_${name} COMMAND ${name}_replay ${corpus})
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS "native;fuzz" TIMEOUT 600)
  if(KELDORA_LIBFUZZER)
    add_executable(${name}_fuzzer ${srcs})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -g)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# Copies a shipped binary into dist/ after every build.
function(keldora_ship target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KELDORA_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${KELDORA_DIST_DIR}/
    VERBATIM)
endfunction()
