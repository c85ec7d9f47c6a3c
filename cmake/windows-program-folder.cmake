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

# The licences of what the folder holds and what its programs link in, in "licenses": Debian's
# statement of each source package these builds come from (its debian/copyright, which the Linux
# package of the same version installs), and in "licenses/common" the full texts that those
# statements point to among Debian's common licences.
set(lumora_notices Qt=qt6-base-dev libjpeg-turbo=libjpeg62-turbo-dev libpng=libpng-dev
                   lcms2=liblcms2-dev HarfBuzz=libharfbuzz-dev zlib=libz-mingw-w64-dev
                   MinGW-w64-runtime=mingw-w64-x86-64-dev
                   GCC-runtime=gcc-mingw-w64-x86-64-posix-runtime)
if(LUMORA_MORE_FORMATS)
  list(APPEND lumora_notices libwebp=libwebp-dev libtiff=libtiff-dev dav1d=libdav1d-dev
              libde265=libde265-dev libheif=libheif-dev)
endif()
set(lumora_common_licences)
foreach(notice IN LISTS lumora_notices)
  string(REPLACE "=" ";" notice "${notice}")
  list(GET notice 0 component)
  list(GET notice 1 package)
  set(statement /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${statement})
    message(FATAL_ERROR "${statement} is missing: the Windows program folder ships it "
                        "(make windows-gui-setup)")
  endif()
  file(REAL_PATH ${statement} statement)
  install(FILES ${statement} DESTINATION ${CMAKE_INSTALL_BINDIR}/licenses
          RENAME ${component}.txt)
  file(STRINGS ${statement} lines REGEX "/usr/share/common-licenses/")
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]" named
         "${lines}")
  list(APPEND lumora_common_licences ${named})
endforeach()
list(REMOVE_DUPLICATES lumora_common_licences)
foreach(licence IN LISTS lumora_common_licences)
  # A statement may name a licence that Debian does not keep there ("see GPL-2.0+ below").
  if(EXISTS ${licence})
    cmake_path(GET licence FILENAME name)
    file(REAL_PATH ${licence} text)
    install(FILES ${text} DESTINATION ${CMAKE_INSTALL_BINDIR}/licenses/common RENAME ${name}.txt)
  endif()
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
