# The Windows program folder as `cmake --install` lays it out, which is what the installer holds
# (scripts/windows-installer.sh) and what runs as it stands: lumora.exe and lumora-cli.exe at its
# top (CMAKE_INSTALL_BINDIR is "." on Windows) with the help pages in "help", and beside them what
# the programs load at run time: libheif's and libde265's DLLs (LGPL, so that they can be
# replaced; they carry their own runtime), Qt's DLLs with the Windows platform and style plugins,
# and the compiler runtime and zlib that Qt's DLLs link dynamically (Lumora's own programs link
# them statically). Included by src/gui when building for Windows.

# Each file with the folder it goes to; the names are kept for the stripping below.
set(lumora_runtime_files)
set(lumora_runtime_names)
macro(lumora_runtime_file file name folder)
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
  list(APPEND lumora_runtime_names ${folder}/${name})
endmacro()

if(LUMORA_MORE_FORMATS)
  foreach(dll IN LISTS HEIF_DLLS)
    cmake_path(GET dll FILENAME name)
    lumora_runtime_file(${dll} ${name} .)
  endforeach()
endif()

foreach(qt_library IN ITEMS Qt6::Core Qt6::Gui Qt6::Widgets)
  lumora_runtime_file($<TARGET_FILE:${qt_library}> $<TARGET_FILE_NAME:${qt_library}> .)
endforeach()
lumora_runtime_file($<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
                    $<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin> platforms)
lumora_runtime_file($<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
                    $<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin> styles)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
cmake_path(GET libgcc PARENT_PATH compiler_library_dir)
foreach(dll IN ITEMS ${compiler_library_dir}/libgcc_s_seh-1.dll
                     ${compiler_library_dir}/libstdc++-6.dll
                     /usr/${LUMORA_MINGW_TRIPLET}/lib/libwinpthread-1.dll
                     /usr/${LUMORA_MINGW_TRIPLET}/lib/zlib1.dll)
  if(NOT EXISTS ${dll})
    message(FATAL_ERROR "${dll} is missing: the Windows program folder needs it (make windows-setup)")
  endif()
  cmake_path(GET dll FILENAME name)
  lumora_runtime_file(${dll} ${name} .)
endforeach()

# `cmake --install --strip` strips Lumora's programs itself; the DLLs are copied files, so their
# debug information (most of their size where a library keeps it) is stripped here.
install(CODE "set(lumora_strip \"${CMAKE_STRIP}\")
set(lumora_dlls \"${lumora_runtime_names}\")
set(lumora_folder \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(name IN LISTS lumora_dlls)
      cmake_path(ABSOLUTE_PATH lumora_folder BASE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}"
                 OUTPUT_VARIABLE folder)
      execute_process(COMMAND "${lumora_strip}" --strip-debug "${folder}/${name}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
