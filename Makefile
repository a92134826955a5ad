# The two entry points: `make run` (the example) and `make test` (every test).
# Both install what is missing, then configure and build in Release; `make
# test` also builds everything with AddressSanitizer and UndefinedBehavior-
# Sanitizer and runs the tests again there (all but the two full-size runs).
# Build progress goes to standard error: standard output of `make run` is the
# program's own.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: run test deps build sanitize-build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) >&2

sanitize-build: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCCLP_SANITIZE=ON -DOCCLP_BENCHMARKS=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) >&2

test: build sanitize-build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -LE full_size

run: build
	@BUILD=$(abspath $(BUILD)) bash scripts/run-example.sh
