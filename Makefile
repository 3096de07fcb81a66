# make          builds everything in build/
# make check    builds and runs every test
# make sanitize the unit, integration and ui tests under AddressSanitizer and UBSan
# make tsan      the device-session, gateway, task, USB-bridge, task-view, frames, COM, units COM, vrd, discovery-engine, busprobe, window-system,
#               GDI and X display tests under ThreadSanitizer
# make fuzz     builds the fuzzers with clang and runs each for FUZZ_SECONDS, FUZZ_JOBS at a time
# make bench    builds and runs the benchmarks
# make findery-service  installs findery as the user's service and starts it

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
# Fuzzers run side by side, each one process.
FUZZ_JOBS ?= $(shell echo $$(( $$(nproc) / 2 > 0 ? $$(nproc) / 2 : 1 )))
CTEST_ARGS ?=

SETUP_STAMP := $(BUILD)/.setup-done

.PHONY: all check sanitize tsan fuzz bench setup clean findery-service

all: $(SETUP_STAMP)
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

# Runs scripts/setup only when something it installs is missing.
$(SETUP_STAMP): scripts/setup
	@if ! scripts/setup --check >/dev/null 2>&1; then scripts/setup; fi
	@mkdir -p $(BUILD) && touch $@

setup:
	scripts/setup

# Without a user service manager the install could not be started, and would leave findery
# registered as a service that nothing runs: that is refused before anything is changed.
findery-service: all
	@systemctl --user show-environment >/dev/null 2>&1 || { \
	  echo "make findery-service: no systemd user manager answers here (systemctl --user);" \
	    "register findery to start on demand instead: $(BUILD)/service/findery/findery -RegServerPerUser" >&2; \
	  exit 1; }
	$(BUILD)/service/findery/findery -Service
	systemctl --user start findery

check: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

sanitize: $(SETUP_STAMP)
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DAUR_SANITIZE=ON -DAUR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L 'unit|integration|ui|netns' $(CTEST_ARGS)

# Only the tests that it runs are built.
tsan: $(SETUP_STAMP)
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DAUR_TSAN=ON -DAUR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tsan_tests
	@set -e; for dir in common/cdf common/cdf/dlg common/gw common/tasks service/findery/usb common/taskview common/ui/frames platform/com apps/busprobe/exe platform/user platform/testing/tests service/findery/units/com apps/vrd/core service/findery/engine; do \
	  (cd $(TSAN_BUILD)/$$dir && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	    ctest --output-on-failure -j $(JOBS) -L 'unit|integration|ui' $(CTEST_ARGS)); \
	done
	@set -e; for dir in platform/gdi/tests platform/display/tests; do \
	  (cd $(TSAN_BUILD)/$$dir && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	    ctest --output-on-failure -j $(JOBS) -L 'unit|integration|ui|x11' $(CTEST_ARGS)); \
	done

fuzz: $(SETUP_STAMP)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DAUR_FUZZ=ON -DAUR_BUILD_TESTS=OFF -DAUR_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: all
	@set -e; for b in $(BUILD)/bench/*_bench $(BUILD)/ftdi_sim/*_bench; do if [ -x "$$b" ]; then "$$b"; fi; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
