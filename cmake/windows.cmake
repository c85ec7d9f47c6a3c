# The Windows cross build (cmake/mingw-w64-x86_64.cmake): what it leaves out until that code has a
# Windows side, and how its tests run on this machine. Included only when cross-compiling for
# Windows; the Linux build never reads it.

# Sources that still call POSIX directly and so do not compile for Windows yet, relative to the
# source folder. An entry ending in "/" leaves out that whole folder's CMakeLists.txt. A target
# all of whose sources are listed is not built, nor is any target that links it. configure stops
# on an entry that no longer exists, so the list cannot go stale.
set(LUMORA_WINDOWS_PENDING
    # The benchmarks drive child processes through fork and /proc.
    bench/
    # Drive lumora-cli through fork, signals and pseudo-terminals, and expect Linux paths and
    # line ends; lumora-cli.exe itself is tested under Wine by scripts/windows-cli-test.py.
    tests/cli/
    # Runs lumora-cli as a whole process and needs tmpfs and loop mounts, debugfs, resource
    # limits and signals: Linux-only throughout.
    tests/faults/
    # The Linux drive listing and mount watching: /proc/self/mountinfo and /sys/block, which
    # Windows does not have (it sends the AutoPlay message instead).
    tests/media/removable_drives_test.cpp
    tests/gui/media_watcher_test.cpp)

foreach(entry IN LISTS LUMORA_WINDOWS_PENDING)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${entry})
    message(FATAL_ERROR "LUMORA_WINDOWS_PENDING names ${entry}, which no longer exists: "
                        "remove it from cmake/windows.cmake")
  endif()
endforeach()
message(STATUS "Windows: left out until ported: ${LUMORA_WINDOWS_PENDING}")

# Targets left out so far (filled by lumora_windows_prune).
set_property(GLOBAL PROPERTY LUMORA_WINDOWS_LEFT_OUT "")

# Whether a path (absolute, or relative to the source folder) is on the pending list.
function(lumora_windows_is_pending path out)
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} NORMALIZE)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
  set(pending FALSE)
  foreach(entry IN LISTS LUMORA_WINDOWS_PENDING)
    if(entry MATCHES "/$")
      string(REGEX REPLACE "/$" "" folder ${entry})
      if(relative STREQUAL folder OR relative MATCHES "^${entry}")
        set(pending TRUE)
      endif()
    elseif(relative STREQUAL entry)
      set(pending TRUE)
    endif()
  endforeach()
  set(${out} ${pending} PARENT_SCOPE)
endfunction()

# Drops the pending entries from a list of source files.
function(lumora_windows_filter_sources list_name)
  set(kept)
  foreach(source IN LISTS ${list_name})
    lumora_windows_is_pending(${source} pending)
    if(NOT pending)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${list_name} ${kept} PARENT_SCOPE)
endfunction()

# Whether a target links (directly) one that is left out.
function(lumora_windows_links_left_out target out)
  get_property(left_out GLOBAL PROPERTY LUMORA_WINDOWS_LEFT_OUT)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  set(result FALSE)
  foreach(link IN LISTS links)
    if(link IN_LIST left_out)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Removes the pending sources from the targets of a folder; a target left with none, or linking a
# left-out one, is left out of the build (EXCLUDE_FROM_ALL) and recorded.
function(lumora_windows_prune directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(target IN LISTS targets)
      get_property(left_out GLOBAL PROPERTY LUMORA_WINDOWS_LEFT_OUT)
      if(target IN_LIST left_out)
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      set(empty FALSE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(sources ${target} SOURCES)
        lumora_windows_filter_sources(sources)
        if(sources)
          set_property(TARGET ${target} PROPERTY SOURCES ${sources})
        else()
          set(empty TRUE)
        endif()
      endif()
      lumora_windows_links_left_out(${target} links_left_out)
      if(empty OR links_left_out)
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL TRUE)
        set_property(GLOBAL APPEND PROPERTY LUMORA_WINDOWS_LEFT_OUT ${target})
        message(STATUS "Windows: ${target} is left out until ported")
        set(changed TRUE)
      endif()
    endforeach()
  endwhile()
endfunction()

# The tests run under Wine, each in a prefix of the build folder's own (made on first use).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/windows-wine.sh
                                  ${CMAKE_BINARY_DIR}/wine)
# Wine shows the Linux file system as drive Z:, so Linux paths given to the tests get that prefix.
set(LUMORA_TEST_PATH_PREFIX "Z:")
