# keldora_subdirectories(folder... [WINDOWS folder...]): adds the named subfolders, those
# after WINDOWS in the Windows build only. A subfolder that has a CMakeLists.txt and is not
# named stops the configuration, and so does a named one without: nothing joins or leaves
# the build unseen.
include_guard(GLOBAL)

function(keldora_subdirectories)
  cmake_parse_arguments(ARG "" "" "WINDOWS" ${ARGN})
  set(named ${ARG_UNPARSED_ARGUMENTS} ${ARG_WINDOWS})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt AND NOT child IN_LIST named)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${child} is not named in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
  set(take ${ARG_UNPARSED_ARGUMENTS})
  if(WIN32)
    list(APPEND take ${ARG_WINDOWS})
  endif()
  foreach(dir ${take})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is named in ${CMAKE_CURRENT_LIST_FILE} but has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
