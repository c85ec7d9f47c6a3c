# Lumora: set-up, build, run and test. `make run` and `make test` are the whole set-up on a fresh
# Debian machine (as root they install the missing packages themselves).

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Packages the build and the tests need (tests check outputs with independent readers).
PACKAGES := build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev \
            libjpeg62-turbo-dev libpng-dev zlib1g-dev liblcms2-dev libgtest-dev googletest \
            poppler-utils qpdf unzip zip p7zip-full libimage-exiftool-perl python3 \
            xvfb xauth openbox x11-utils fonts-dejavu-core g++-mingw-w64-x86-64 clang libclang-rt-14-dev \
            desktop-file-utils appstream dpkg-dev file

.PHONY: all setup build run test test-asan fuzz clean format format-check bench bench-peers install package

all: build

setup:
	@./scripts/setup.sh $(PACKAGES)

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: setup $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./scripts/run-gui.sh $(BUILD_DIR)/src/gui/lumora

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	./scripts/check-windows-build.sh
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
# UndefinedBehaviorSanitizer. The windows are left out: Qt itself is not instrumented.
ASAN_DIR ?= build-asan
test-asan: setup
	cmake --preset asan-ubsan -DLUMORA_BUILD_GUI=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The decoders and the writers' name handling under libFuzzer, FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
FUZZ_SEED ?=
fuzz: setup
	FUZZ_SEED=$(FUZZ_SEED) ./scripts/fuzz.sh $(FUZZ_SECONDS)

# Speed and memory on a generated corpus (built under build/bench/corpus on first use);
# bench-peers times lumora-cli against GraphicsMagick, ImageMagick, vipsthumbnail and djpeg.
BENCH_PACKAGES := libjpeg-turbo-progs graphicsmagick imagemagick libvips-tools
bench: build
	-@./scripts/setup.sh $(BENCH_PACKAGES)
	$(BUILD_DIR)/bench/lumora-bench

bench-peers: build
	./scripts/bench-peers.sh $(BUILD_DIR)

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
