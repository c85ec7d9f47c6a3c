# Lumora: set-up, build, run and test. `make run` and `make test` are the whole set-up on a fresh
# Debian machine (as root they install the missing packages themselves).

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Packages the build and the tests need (tests check outputs with independent readers).
PACKAGES := build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev \
            libjpeg62-turbo-dev libpng-dev zlib1g-dev liblcms2-dev libgtest-dev googletest \
            poppler-utils qpdf unzip zip p7zip-full libimage-exiftool-perl python3 python3-pil \
            xvfb xauth openbox x11-utils xdotool scrot fonts-dejavu-core libharfbuzz-dev libfontconfig-dev fonts-droid-fallback clang libclang-rt-14-dev \
            desktop-file-utils appstream dpkg-dev file unicode-data exfatprogs exfat-fuse \
            libheif-dev libwebp-dev libtiff-dev libheif-examples webp libtiff-tools

.PHONY: all setup build run test test-asan fuzz clean format format-check bench bench-peers bench-import install \
        package windows-setup windows test-windows windows-gui-setup windows-gui windows-installer \
        test-windows-gui

all: build

# LibreOffice's spreadsheet reads the photo log back as users open it; its recommends would bring
# the whole office suite.
SPREADSHEET_PACKAGES := libreoffice-calc-nogui

setup:
	@./scripts/setup.sh $(PACKAGES)
	@./scripts/setup.sh --no-install-recommends $(SPREADSHEET_PACKAGES)

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: setup $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./scripts/run-gui.sh $(BUILD_DIR)/src/gui/lumora

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory format-check

# Installs into PREFIX (staged under DESTDIR when set): lumora and lumora-cli, the help pages, the
# icons, the desktop entry, the AppStream data and the man page.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The Debian package $(BUILD_DIR)/lumora_<version>_<arch>.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The engine's tests (every module and lumora-cli) under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang (so that warnings are errors with both compilers).
# The windows are left out: Qt itself is not instrumented.
ASAN_DIR ?= build-asan
test-asan: setup
	cmake --preset asan-ubsan -DLUMORA_BUILD_GUI=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The decoders and the writers' name handling under libFuzzer: FUZZ_SECONDS per target from a
# random seed, or with FUZZ_MODE=repeatable (CI) a fixed seed and a fixed number of inputs per
# target, so that the same commit gets the same verdict on every machine.
FUZZ_SECONDS ?= 60
FUZZ_SEED ?=
FUZZ_MODE ?= timed
fuzz: setup
	FUZZ_SEED=$(FUZZ_SEED) FUZZ_MODE=$(FUZZ_MODE) ./scripts/fuzz.sh $(FUZZ_SECONDS)

# Speed and memory on a generated corpus (built under build/bench/corpus on first use);
# bench-peers times lumora-cli against GraphicsMagick, ImageMagick, vipsthumbnail and djpeg.
BENCH_PACKAGES := libjpeg-turbo-progs graphicsmagick imagemagick libvips-tools
bench: build
	-@./scripts/setup.sh $(BENCH_PACKAGES)
	$(BUILD_DIR)/bench/lumora-bench

bench-peers: build
	./scripts/bench-peers.sh $(BUILD_DIR)

# A second import of a 1,000-picture card into a 10,000-file destination, with and without
# --skip-imported (about 2 GB of scratch space under build/bench, removed afterwards).
bench-import: build
	./scripts/bench-import-again.sh $(BUILD_DIR)

# The Windows cross build: lumora-cli.exe and the engine's test programs with MinGW-w64, statically
# linked but for libheif's and libde265's DLLs (copied beside them); the libraries are built from
# Debian's sources by scripts/windows-deps.sh and cached in $(WINDOWS_DIR)/deps (apt needs deb-src
# entries; the script prints them where it has none). test-windows runs the test programs under
# Wine, then compares the JPEG bytes of the Windows build with Debian's libjpeg-turbo and
# lumora-cli.exe's outputs with lumora-cli's. The Linux -dev packages are here so that the Windows libraries are built at the Linux
# build's versions.
WINDOWS_DIR ?= build-windows
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev \
                    nasm meson googletest dpkg-dev cmake ninja-build wine64 \
                    libjpeg62-turbo-dev libpng-dev liblcms2-dev libharfbuzz-dev libjpeg-turbo-progs \
                    libheif-dev libde265-dev libdav1d-dev libwebp-dev libtiff-dev \
                    python3 unicode-data
windows-setup:
	@./scripts/setup.sh $(WINDOWS_PACKAGES)

windows: windows-setup
	JOBS=$(JOBS) ./scripts/windows-deps.sh $(WINDOWS_DIR)
	cmake -S . --preset windows -B $(WINDOWS_DIR) -DLUMORA_WINDOWS_DEPS=$(abspath $(WINDOWS_DIR))/deps \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# lumora-cli.exe is compared with the Linux lumora-cli, and its PDF and ZIP read with the Linux
# readers, so the Linux set-up and lumora-cli come first.
test-windows: setup windows
	./scripts/windows-test.sh $(WINDOWS_DIR) $(JOBS)
	$(MAKE) --no-print-directory $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target lumora-cli
	./scripts/windows-cli-test.py $(WINDOWS_DIR) $(BUILD_DIR)
	./scripts/windows-jpeg-identity.sh $(WINDOWS_DIR) $(BUILD_DIR)

# The Windows window program: Qt 6 for Windows is built from Debian's source the first time
# (scripts/windows-qt.sh, about an hour on 2 cores, kept under ~/.cache/lumora), then the
# install rules give $(WINDOWS_GUI_DIR)/Lumora, lumora.exe with everything it needs to run. Not
# part of make test because of that first Qt build.
WINDOWS_GUI_DIR ?= build-windows-gui
# NSIS makes the installer; the tests drive the windows on a private X server.
WINDOWS_GUI_PACKAGES := nsis xvfb openbox xdotool imagemagick
windows-gui-setup: windows-setup
	@./scripts/setup.sh $(WINDOWS_GUI_PACKAGES)

windows-gui: setup windows-gui-setup
	JOBS=$(JOBS) BUILD_TYPE=$(BUILD_TYPE) ./scripts/windows-gui.sh $(WINDOWS_GUI_DIR) $(WINDOWS_DIR)

# The 64-bit installer $(WINDOWS_GUI_DIR)/Lumora-<version>-Setup.exe of that folder, made with NSIS
# (packaging/windows/lumora.nsi).
windows-installer: windows-gui
	./scripts/windows-installer.sh $(WINDOWS_GUI_DIR)

# Under Wine, on a private X server with openbox: the window tests, the main window, AutoPlay with
# a removable drive letter and the registry (scripts/windows-gui-test.sh), then the installer's
# silent install, start and uninstall (scripts/windows-installer-test.sh). Not in CI because of
# the first Qt build; run it whenever window or Windows code changes.
test-windows-gui: windows-installer
	./scripts/windows-gui-test.sh $(WINDOWS_GUI_DIR)
	./scripts/windows-installer-test.sh $(WINDOWS_GUI_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every tracked source must already be as .clang-format lays it out.
format-check:
	@if ! clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h'); then \
	  echo "format-check: the sources above are not formatted as .clang-format says;" \
	       "run 'make format' and commit the result" >&2; \
	  exit 1; \
	fi
	@echo "format-check: every source is formatted"

clean:
	rm -rf $(BUILD_DIR)
