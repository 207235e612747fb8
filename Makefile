# Two entry points for a fresh Debian machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: run test build deps configure clean bench screenshots format format-check package fuzz \
        windows-deps windows test-windows test-windows-gui

# The Windows build (docs/WINDOWS.md): cross-compiled with MinGW-w64 into $(WIN_BUILD), run
# and tested under Wine.
WIN_BUILD ?= build-win

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/morvextools

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package and the self-extracting installer, both in $(BUILD)/.
package: build
	@cmake --build $(BUILD) --target package run_installer

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

# Each fuzz target for FUZZ_SECONDS seconds, one after the other (clang; build-fuzz/).
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails on any tracked source that clang-format would change.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The Debian packages, then OpenSSL, curl and Qt for Windows into the dependency cache
# (reused when complete; scripts/windows/build-deps.sh --print names it).
windows-deps:
	@bash scripts/windows/install-deps.sh
	@bash scripts/windows/build-deps.sh >/dev/null

# The programs, data and help, the test programs, the runtime DLLs beside them, the portable
# zip and the installer, all in $(WIN_BUILD).
windows: windows-deps
	@cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/scripts/windows/mingw-w64.cmake \
	    -DMORVEX_WIN_DEPS="$$(bash scripts/windows/build-deps.sh --print)" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

# Every test but the window tests under Wine: the headless test programs, the updater's
# against the local server and proxy, and the packages.
test-windows: windows
	@cd $(WIN_BUILD) && echo "Left out, not yet passing under Wine (ctest -L wine-pending):" && \
	    ctest -N -L wine-pending | grep 'Test *#' || true
	cd $(WIN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'gui|wine-pending'

# The window tests under Wine, on Qt's offscreen platform; a virtual X display of their own
# (a free one) for what Wine draws through X all the same.
test-windows-gui: windows
	@cd $(WIN_BUILD) && echo "Left out, not yet passing under Wine (ctest -L wine-gui-pending):" && \
	    ctest -N -L wine-gui-pending | grep 'Test *#' || true
	cd $(WIN_BUILD) && bash $(CURDIR)/scripts/windows/with-xvfb.sh ctest --output-on-failure -j $(JOBS) -L gui -LE wine-gui-pending

clean:
	rm -rf $(BUILD)
