# The two entry points: `make run` (the example) and `make test` (every test).
# Both install what is missing, then configure and build in Release.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	@BUILD=$(abspath $(BUILD)) bash scripts/run-example.sh
