# The Windows cross build (cmake/mingw-w64-x86_64.cmake): how its tests run on this machine.
# Included only when cross-compiling for Windows; the Linux build never reads it. What stays
# Linux-only is chosen where it lies: test sources named *_linux_test.cpp (tests/CMakeLists.txt),
# and the test programs and the benchmark that drive lumora-cli as a process through fork,
# signals and pseudo-terminals (if(NOT WIN32) beside them); lumora-cli.exe itself is tested under
# Wine by scripts/windows-cli-test.py.

# The Windows libraries that scripts/windows-deps.sh built, by their exact paths, so that
# find_package cannot pick up anything else (the windows presets set LUMORA_WINDOWS_DEPS).
if(NOT LUMORA_WINDOWS_DEPS OR NOT EXISTS ${LUMORA_WINDOWS_DEPS}/windows-deps.cmake)
  message(FATAL_ERROR "LUMORA_WINDOWS_DEPS must name the folder that scripts/windows-deps.sh "
                      "filled (build-windows/deps): run make windows")
endif()
include(${LUMORA_WINDOWS_DEPS}/windows-deps.cmake)

# On Windows the program's folder holds everything: the programs at its top, the help pages and
# the DLLs they load beside them (cmake/windows-program-folder.cmake).
set(CMAKE_INSTALL_BINDIR .)

# The tests run under Wine, each in a prefix of the build folder's own (made on first use).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/windows-wine.sh
                                  ${CMAKE_BINARY_DIR}/wine)
# Wine shows the Linux file system as drive Z:, so Linux paths given to the tests get that prefix.
set(LUMORA_TEST_PATH_PREFIX "Z:")

# A program that links libheif loads its DLLs (HEIF_DLLS) from its own folder, so they are copied
# beside every program of the build, as in the program folder (cmake/windows-program-folder.cmake):
# the tests and lumora-cli.exe run where they were built. Each program depends on the copying.
function(lumora_programs directory out)
  set(programs) # not the caller's list, which a function sees
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    lumora_programs(${subdirectory} below)
    list(APPEND programs ${below})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()
function(lumora_copy_heif_dlls)
  if(NOT LUMORA_MORE_FORMATS)
    return()
  endif()
  lumora_programs(${PROJECT_SOURCE_DIR} programs)
  set(copies)
  foreach(program IN LISTS programs)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${HEIF_DLLS}
                       $<TARGET_FILE_DIR:${program}>)
  endforeach()
  add_custom_target(lumora_heif_dlls ${copies} COMMENT "libheif's DLLs beside the programs"
                    VERBATIM)
  foreach(program IN LISTS programs)
    add_dependencies(${program} lumora_heif_dlls)
  endforeach()
endfunction()
# Once every program is defined: at the end of the top folder's CMakeLists.txt.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lumora_copy_heif_dlls)
