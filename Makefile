# The two commands of the README: `make run` and `make test`.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps clean fuzz

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -f $(BUILD)/auralens-demo.spc ]; then \
	  $(BUILD)/auralens --update_in_callback --accurate $(BUILD)/auralens-demo.spc; \
	else \
	  $(BUILD)/auralens --help; \
	fi

# Each fuzzer for FUZZ_SECONDS (default 10 minutes), one after the other.
FUZZ_SECONDS := 600
fuzz: build
	scripts/run-fuzzers $(BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
