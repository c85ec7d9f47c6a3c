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
