#!/bin/sh
# Builds the Windows (x86_64-w64-mingw32) libraries that the engine and its tests link:
#   libjpeg-turbo (with its NASM SIMD), libpng, lcms2 and HarfBuzz (with hb-subset), and for the
#     HEIC, AVIF, WebP and TIFF decoders libwebp, libtiff, dav1d (with its NASM assembly),
#     libde265 and libheif, from Debian's own source packages, of the versions the Linux build
#     uses, with Debian's patches applied (they carry the security fixes);
#   GoogleTest from the source copy that Debian's googletest package ships in /usr/src;
#   zlib is Debian's ready-built libz-mingw-w64-dev.
# libheif and libde265 (LGPL) are DLLs, so that a user can replace them with other builds; they
# carry their own C and C++ runtime (linked statically), so they need nothing but Windows itself.
# Everything else is a static library.
# Each library is installed into DEPS/<name>-<version>/install and marked done by DEPS/<name>-
# <version>/stamp, so a second run rebuilds nothing and needs no network. At the end it writes
# DEPS/windows-deps.cmake, the exact include folders, libraries and package folders for the
# project's configure step (cmake -C).
#
# Usage: windows-deps.sh [BUILD_DIR]     (default build-windows; DEPS is BUILD_DIR/deps)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(mkdir -p "${1:-build-windows}" && cd "${1:-build-windows}" && pwd)
deps="$build_dir/deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=${JOBS:-$(nproc)}
mkdir -p "$deps"
# pkg-config describes the build machine's libraries: the Windows builds see none of them, every
# library they use is handed over by its path.
export PKG_CONFIG_LIBDIR="$deps/no-pkg-config"
unset PKG_CONFIG_PATH

# Progress goes to stderr: stdout of some functions is their result.
script_name=windows-deps
# shellcheck source=scripts/script-support.sh
. "$root/scripts/script-support.sh"

# The version without its epoch, usable in a folder name: 1:2.1.5-2 -> 2.1.5-2.
folder_version() { echo "${1#*:}"; }

# The Debian source version that the installed Linux package of the same library was built from,
# or nothing when that package is not installed.
installed_source_version() {
  dpkg-query -W -f='${Status}|${source:Version}\n' "$1" 2>/dev/null |
    sed -n 's/^install ok installed|//p'
}

# Lists the source versions apt knows for a package, newest first.
listed_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort_versions_desc
}

sort_versions_desc() {
  # Insertion sort with dpkg's own comparison; the lists are a handful of entries long.
  sorted=""
  while read -r version; do
    result=""
    placed=0
    for existing in $sorted; do
      if [ "$placed" -eq 0 ] && dpkg --compare-versions "$version" gt "$existing"; then
        result="$result $version"
        placed=1
      fi
      result="$result $existing"
    done
    if [ "$placed" -eq 0 ]; then result="$result $version"; fi
    sorted="$result"
  done
  for version in $sorted; do echo "$version"; done
}

# The Windows libraries are built from Debian's source packages, so apt must list them; where it
# does not, deb-src.sh prints the entries to add, and the system's apt sources are left as they
# are.
ensure_deb_src() {
  apt-cache showsrc libpng1.6 >/dev/null 2>&1 && [ -n "$(listed_versions libpng1.6)" ] && return 0
  "$root/scripts/deb-src.sh" || fail "then make windows again"
}

# Unpacks a Debian source package into $2 (patches applied by dpkg-source -x). The wanted version
# first; when the mirror does not have it (the newest security revision can be listed before its
# files are there, or be gone once replaced), the older listed revisions of the same upstream
# version in turn, newest first, and only then the newer ones.
fetch_source() {
  package=$1 destination=$2 wanted=$3
  upstream=$(echo "${wanted#*:}" | sed 's/-[^-]*$//')
  same_upstream=$(listed_versions "$package" | while read -r v; do
    if [ "$(echo "${v#*:}" | sed 's/-[^-]*$//')" = "$upstream" ]; then echo "$v"; fi
  done)
  older="" newer=""
  for v in $same_upstream; do
    if dpkg --compare-versions "$v" lt "$wanted"; then older="$older $v"; fi
    if dpkg --compare-versions "$v" gt "$wanted"; then newer="$newer $v"; fi
  done
  candidates=$(echo $wanted $older $newer)
  download="$destination.download"
  for version in $candidates; do
    rm -rf "$download" && mkdir -p "$download"
    if (cd "$download" && apt-get source -q "$package=$version" >apt-source.log 2>&1); then
      folder=$(find "$download" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      [ -n "$folder" ] || fail "apt-get source $package=$version unpacked nothing"
      rm -rf "$destination"
      mv "$folder" "$destination"
      rm -rf "$download"
      fetched_version=$version
      return 0
    fi
    say "$package $version is not on the mirror; trying the next listed revision"
  done
  fail "no source of $package $upstream could be fetched (tried:$candidates)"
}

# Whether DEPS/<dir>/stamp says the library was built from the wanted version.
is_built() { [ -f "$deps/$1/stamp" ] && grep -qx "wanted=$2" "$deps/$1/stamp"; }

mark_built() { printf 'wanted=%s\nbuilt=%s\n' "$2" "$3" >"$deps/$1/stamp"; }

# The version of a library to build: that of the Linux build's package, or else the newest listed.
choose_version() {
  version=$(installed_source_version "$2")
  if [ -z "$version" ]; then
    ensure_deb_src
    version=$(listed_versions "$1" | head -n 1)
  fi
  [ -n "$version" ] || fail "no version of $1 found"
  echo "$version"
}

cmake_build() {
  source_dir=$1 work=$2
  shift 2
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$work/install" "$@" >"$work/configure.log" 2>&1 ||
    fail "configuring $(basename "$work") failed; see $work/configure.log"
  cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
    fail "building $(basename "$work") failed; see $work/build.log"
  # Stripped: the DLLs are shipped as they are installed here (static libraries are never stripped).
  cmake --install "$work/build" --strip >"$work/install.log" 2>&1 ||
    fail "installing $(basename "$work") failed; see $work/install.log"
}

# Builds one Debian source package ($1) at the version of the Linux package $2 with $3 (a
# function taking the unpacked source and the work folder). Prints the work folder. $4, when
# given, names what the build takes in from the other libraries (their folders): a change there
# builds this one again.
build_debian_source() {
  package=$1 linux_package=$2 builder=$3 built_with=${4:-}
  wanted=$(choose_version "$package" "$linux_package")
  work="$deps/$package-$(folder_version "$wanted")"
  if is_built "$(basename "$work")" "$wanted${built_with:+ with $built_with}"; then
    say "$package $wanted already built"
  else
    ensure_deb_src
    say "building $package $wanted"
    rm -rf "$work" && mkdir -p "$work"
    fetch_source "$package" "$work/source" "$wanted"
    started=$(date +%s)
    "$builder" "$work/source" "$work" >&2
    say "$package built in $(($(date +%s) - started)) s"
    mark_built "$(basename "$work")" "$wanted${built_with:+ with $built_with}" "$fetched_version"
    rm -rf "$work/build" "$work/source"
  fi
  echo "$work"
}

build_jpeg() {
  # Debian's settings for libjpeg62-turbo: the libjpeg 6.2 interface, SIMD on. Only the static
  # library is built here; TurboJPEG is not used by the engine.
  cmake_build "$1" "$2" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF
}

build_png() {
  cmake_build "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$zlib_include" -DZLIB_LIBRARY="$zlib_library"
}

build_lcms2() {
  (cd "$2" && mkdir -p build && cd build &&
    "$1/configure" --host=$mingw_triplet --prefix="$2/install" --libdir="$2/install/lib" \
      --disable-shared --enable-static --without-jpeg --without-tiff --without-zlib \
      CC=$mingw_triplet-gcc-posix >"$2/configure.log" 2>&1) ||
    fail "configuring lcms2 failed; see $2/configure.log"
  make -C "$2/build/src" -j "$jobs" install >"$2/build.log" 2>&1 ||
    fail "building lcms2 failed; see $2/build.log"
  make -C "$2/build/include" install >>"$2/build.log" 2>&1 ||
    fail "installing lcms2's headers failed; see $2/build.log"
}

build_harfbuzz() {
  # Only the shaper and the subsetter on HarfBuzz's own OpenType code: no FreeType, glib, GObject,
  # cairo, ICU, Graphite, Uniscribe, GDI or DirectWrite, no utilities, tests or documentation (the
  # CMake build has none of the last three unless asked). HarfBuzz's CMake build is used because
  # it needs nothing beyond the compilers; its defaults already leave the integrations out, and
  # they are named here so that a newer version cannot switch one on.
  cmake_build "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DHB_BUILD_SUBSET=ON -DHB_BUILD_UTILS=OFF \
    -DHB_HAVE_FREETYPE=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_ICU=OFF \
    -DHB_HAVE_GRAPHITE2=OFF -DHB_HAVE_INTROSPECTION=OFF -DHB_HAVE_UNISCRIBE=OFF \
    -DHB_HAVE_GDI=OFF -DHB_HAVE_DIRECTWRITE=OFF
  # That build compiles the library as one amalgamated source (src/harfbuzz.cc), and the static
  # subsetter repeats a few of the sources the amalgam includes (hb-static.cc, hb-number.cc, ...),
  # so a program linking both would define them twice. Those objects are taken out of the
  # subsetter's archive; the library holds them.
  archive="$2/install/lib/libharfbuzz-subset.a"
  for object in $($mingw_triplet-ar t "$archive"); do
    if grep -qx "#include \"${object%.obj}\"" "$1/src/harfbuzz.cc"; then
      $mingw_triplet-ar d "$archive" "$object" || fail "cannot take $object out of $archive"
    fi
  done
}

build_webp() {
  # The decoder and the demuxer (animations); no tools, no muxer library.
  cmake_build "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

build_tiff() {
  # TIFF's own codecs, with zlib for Deflate and libjpeg-turbo (built above) for JPEG; the codecs
  # that need further libraries (libdeflate, JBIG, LERC, LZMA, Zstandard, WebP) are left out, as
  # are the C++ streams, the tools, tests and documentation.
  cmake_build "$1" "$2" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Djpeg12=OFF \
    -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dtiff-opengl=OFF \
    -DZLIB_INCLUDE_DIR="$zlib_include" -DZLIB_LIBRARY="$zlib_library" \
    -DJPEG_INCLUDE_DIR="$jpeg/install/include" -DJPEG_LIBRARY="$jpeg/install/lib/libjpeg.a"
}

build_dav1d() {
  # The AV1 decoder of libheif, static (it goes into libheif's DLL), 8- and 16-bit pictures.
  (cd "$1" && meson setup "$2/build" --cross-file "$root/cmake/mingw-w64-x86_64-meson.ini" \
    --buildtype release --prefix "$2/install" --libdir lib -Ddefault_library=static \
    -Denable_tools=false -Denable_tests=false -Denable_examples=false -Denable_docs=false \
    >"$2/configure.log" 2>&1) || fail "configuring dav1d failed; see $2/configure.log"
  ninja -C "$2/build" -j "$jobs" install >"$2/build.log" 2>&1 ||
    fail "building dav1d failed; see $2/build.log"
}

# The DLLs take the compiler's runtime in (libgcc, libstdc++, winpthreads) rather than needing
# its DLLs beside them; their interfaces are C, so each keeps its own copy safely. The linker
# exports every symbol of a DLL's own objects (the libraries mark none for export on MinGW), but
# none of the static libraries linked in: a DLL exporting the runtime's pthread_* or
# _Unwind_Resume would clash with the copy of the next DLL or program that links it.
self_contained_dll="-DCMAKE_SHARED_LINKER_FLAGS=-static -Wl,--exclude-libs,ALL"

build_de265() {
  # The HEVC decoder of libheif, without its tools and encoder.
  cmake_build "$1" "$2" -DBUILD_SHARED_LIBS=ON "$self_contained_dll" -DENABLE_SDL=OFF \
    -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
}

build_heif() {
  # Decoding only: libde265 (the DLL above) for HEIC and dav1d (linked in) for AVIF, built in
  # rather than loaded as plug-ins; no encoders, examples, gdk-pixbuf loader or thumbnailer.
  cmake_build "$1" "$2" -DBUILD_SHARED_LIBS=ON "$self_contained_dll" -DWITH_EXAMPLES=OFF \
    -DENABLE_PLUGIN_LOADING=OFF -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_DAV1D=ON \
    -DWITH_DAV1D_PLUGIN=OFF -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF \
    -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF \
    -DLIBDE265_INCLUDE_DIR="$de265/install/include" \
    -DLIBDE265_LIBRARY="$de265/install/lib/libde265.dll.a" \
    -DDAV1D_INCLUDE_DIR="$dav1d/install/include" -DDAV1D_LIBRARY="$dav1d/install/lib/libdav1d.a"
  for decoder in libde265 Dav1d; do
    grep -q "^$decoder .*built-in" "$2/configure.log" ||
      fail "libheif was configured without $decoder; see $2/configure.log"
  done
}

build_gtest() {
  source_dir=/usr/src/googletest
  [ -f "$source_dir/CMakeLists.txt" ] || fail "$source_dir missing; install the package googletest"
  version=$(installed_source_version googletest)
  work="$deps/googletest-$(folder_version "$version")"
  if is_built "$(basename "$work")" "$version"; then
    say "googletest $version already built"
  else
    say "building googletest $version"
    rm -rf "$work" && mkdir -p "$work"
    cmake_build "$source_dir" "$work" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >&2
    mark_built "$(basename "$work")" "$version" "$version"
    rm -rf "$work/build"
  fi
  echo "$work"
}

for tool in $mingw_triplet-gcc-posix $mingw_triplet-g++-posix $mingw_triplet-ar nasm cmake ninja meson dpkg-source; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool not found; run make windows (or scripts/setup.sh)"
done
zlib_include=/usr/$mingw_triplet/include
zlib_library=/usr/$mingw_triplet/lib/libz.a
[ -f "$zlib_library" ] || fail "$zlib_library missing; install the package libz-mingw-w64-dev"

jpeg=$(build_debian_source libjpeg-turbo libjpeg62-turbo-dev build_jpeg)
png=$(build_debian_source libpng1.6 libpng-dev build_png)
lcms2=$(build_debian_source lcms2 liblcms2-dev build_lcms2)
harfbuzz=$(build_debian_source harfbuzz libharfbuzz-dev build_harfbuzz)
webp=$(build_debian_source libwebp libwebp-dev build_webp)
tiff=$(build_debian_source tiff libtiff-dev build_tiff "$(basename "$jpeg")")
dav1d=$(build_debian_source dav1d libdav1d-dev build_dav1d)
de265=$(build_debian_source libde265 libde265-dev build_de265)
heif=$(build_debian_source libheif libheif-dev build_heif "$(basename "$dav1d") $(basename "$de265")")
gtest=$(build_gtest)

# Exact paths, so that find_package(JPEG/PNG/ZLIB/GTest) cannot pick up anything else.
cat >"$deps/windows-deps.cmake" <<EOF
# Written by scripts/windows-deps.sh: the Windows libraries built under $deps.
set(JPEG_INCLUDE_DIR "$jpeg/install/include" CACHE PATH "" FORCE)
set(JPEG_LIBRARY "$jpeg/install/lib/libjpeg.a" CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR "$png/install/include" CACHE PATH "" FORCE)
set(PNG_LIBRARY "$png/install/lib/libpng16.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "$zlib_include" CACHE PATH "" FORCE)
set(ZLIB_LIBRARY "$zlib_library" CACHE FILEPATH "" FORCE)
set(LCMS2_INCLUDE_DIR "$lcms2/install/include" CACHE PATH "" FORCE)
set(LCMS2_LIBRARY "$lcms2/install/lib/liblcms2.a" CACHE FILEPATH "" FORCE)
set(HARFBUZZ_INCLUDE_DIR "$harfbuzz/install/include/harfbuzz" CACHE PATH "" FORCE)
set(HARFBUZZ_LIBRARY "$harfbuzz/install/lib/libharfbuzz.a" CACHE FILEPATH "" FORCE)
set(HARFBUZZ_SUBSET_LIBRARY "$harfbuzz/install/lib/libharfbuzz-subset.a" CACHE FILEPATH "" FORCE)
set(WEBP_INCLUDE_DIR "$webp/install/include" CACHE PATH "" FORCE)
set(WEBP_LIBRARY "$webp/install/lib/libwebp.a" CACHE FILEPATH "" FORCE)
set(WEBPDEMUX_LIBRARY "$webp/install/lib/libwebpdemux.a" CACHE FILEPATH "" FORCE)
set(TIFF_INCLUDE_DIR "$tiff/install/include" CACHE PATH "" FORCE)
set(TIFF_LIBRARY "$tiff/install/lib/libtiff.a" CACHE FILEPATH "" FORCE)
set(HEIF_INCLUDE_DIR "$heif/install/include" CACHE PATH "" FORCE)
set(HEIF_LIBRARY "$heif/install/lib/libheif.dll.a" CACHE FILEPATH "" FORCE)
# The DLLs that a program linking HEIF_LIBRARY loads: they go beside it.
set(HEIF_DLLS "$heif/install/bin/libheif.dll;$de265/install/bin/libde265.dll" CACHE STRING "" FORCE)
set(GTest_DIR "$gtest/install/lib/cmake/GTest" CACHE PATH "" FORCE)
EOF
for file in "$jpeg/install/lib/libjpeg.a" "$png/install/lib/libpng16.a" \
  "$lcms2/install/lib/liblcms2.a" "$harfbuzz/install/lib/libharfbuzz.a" \
  "$harfbuzz/install/lib/libharfbuzz-subset.a" "$webp/install/lib/libwebp.a" \
  "$webp/install/lib/libwebpdemux.a" "$tiff/install/lib/libtiff.a" \
  "$heif/install/lib/libheif.dll.a" "$heif/install/bin/libheif.dll" \
  "$de265/install/bin/libde265.dll" "$gtest/install/lib/cmake/GTest/GTestConfig.cmake"; do
  [ -f "$file" ] || fail "$file missing after the build"
done
say "ready: $deps/windows-deps.cmake"
