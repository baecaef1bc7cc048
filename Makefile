# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local

# Every build goes through the compiler cache (scripts/install-deps installs it); paths are taken
# relative to the tree, so a fresh clone in another folder still finds its objects.
LAUNCHER_FLAGS = -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR := $(CURDIR)
# Objects built with debug information are found again from any folder: without this the cache
# keys them by the folder of the clone.
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build test sanitize-test fuzz run run-windows install package clean \
	windows windows-test bench-windows

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(LAUNCHER_FLAGS) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test, then the whole suite again in a tree built under AddressSanitizer and
# UndefinedBehaviorSanitizer (the thread tests run under ThreadSanitizer in the normal tree; the
# fuzz targets, the format check and the install test only there), then the Windows edition's
# tests under Wine.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) sanitize-test
	$(MAKE) windows-test

SANITIZE_DIR ?= $(BUILD_DIR)-asan
# Children of the tests (the panel and the sandbox in end-to-end tests) inherit these.
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0

sanitize-test: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DQUILLOR_SANITIZE=ON -DQUILLOR_FUZZ=OFF \
		$(LAUNCHER_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) \
		-LE '^(format|install)$$'

# Builds the fuzz targets and runs each for SECONDS seconds, one after another (`make test` runs
# each briefly), or only those of FUZZ_TARGETS ("a b"). Each run resumes from the target's corpus
# in tests/fuzz/corpus and merges what it found back into it; prints how many inputs each one ran
# and adds them to the table in tests/fuzz/README.md (also when a target failed: the others' runs
# count). Crash reproducers stay in $(BUILD_DIR)/tests/fuzz/run/<target>/artifacts.
SECONDS ?= 60
FUZZ_TARGETS ?=
fuzz: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quillor_fuzz
	status=0; cmake -DLIST=$(BUILD_DIR)/tests/fuzz/fuzz_targets.txt -DSECONDS=$(SECONDS) \
		-DONLY="$(FUZZ_TARGETS)" -P tests/fuzz/run_all_fuzz_targets.cmake || status=$$?; \
	python3 tests/fuzz/add_fuzz_executions.py $(BUILD_DIR)/tests/fuzz/last_run.txt \
		tests/fuzz/README.md && exit $$status

run: build
	bash scripts/run

# The Windows panel under Wine on a private Xvfb display against the Linux stand-in service, as
# `make run` without a display: signs in with the demo token, saves the world settings (a preset,
# then the custom form), restarts the server, uploads a demo world found through the Steam root in
# the Wine prefix's registry, rolls back and deletes the saves; screenshots of the pages, the
# pop-ups, the custom form, the folder dialog and the save overlays in
# $(BUILD_DIR)/run/screenshots-windows/.
run-windows: build windows
	scripts/signin-on-xvfb $(BUILD_DIR) $(BUILD_DIR)/run/screenshots-windows \
		--windows $(WINDOWS_DIR)/src/entrance/quillor.exe --settings --saves

# Installs under $(PREFIX) (and below $(DESTDIR) when set, for staging).
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The release in $(BUILD_DIR)/packages/: the Debian package, the Windows installer and portable zip
# (signed when a key is supplied, see scripts/sign-windows; else unsigned, and it says so), and
# their SHA256SUMS.
package: build windows
	rm -rf $(BUILD_DIR)/packages
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake
	cmake --build $(WINDOWS_DIR) --target windows_release
	cd $(BUILD_DIR)/packages && \
		sha256sum $$(find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort) \
		>SHA256SUMS

# The Windows edition, cross-built with mingw-w64 into $(WINDOWS_DIR); its libraries come from
# Debian's source packages, built once into a cache outside the tree (scripts/build-windows-deps).
# `make windows-test` runs its tests under Wine.
WINDOWS_DIR ?= $(BUILD_DIR)/windows
windows: deps
	deps=$$(bash scripts/build-windows-deps) && \
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		"-DCMAKE_FIND_ROOT_PATH=$$deps" -DQUILLOR_LINUX_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) \
		$(LAUNCHER_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The end-to-end test runs the Windows quillor-cli against the Linux stand-in service. Wine
# needs a display for any window, message-only ones too: the tests get an X server of their own.
windows-test: build windows
	cd $(WINDOWS_DIR) && xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
		ctest --output-on-failure -j $(JOBS)

# The window's frame time on Linux and under Wine in one run, the Windows figures as a ratio to
# the Linux ones (scripts/bench-windows; LINUX_FRAMES, WINDOWS_FRAMES, PAGES, SCALES).
bench-windows: build windows
	bash scripts/bench-windows $(BUILD_DIR) $(WINDOWS_DIR)

clean:
	rm -rf $(BUILD_DIR)
