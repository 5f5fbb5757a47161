# make demo: build and run the program's main job.
# make test: build the normal and the sanitizer configuration, run every test in
#   both, and build everything once more with clang++.
# make fuzz: build the fuzz targets with clang and libFuzzer and run each for
#   FUZZ_SECONDS, FUZZ_PARALLEL at a time (fuzz/README.md).
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
CLANG := build-clang
FUZZ := build-fuzz
CHECKED := -DLORVA_WERROR=ON
FUZZ_SECONDS ?= 180
FUZZ_PARALLEL ?= 3
FUZZ_TARGETS ?=

.PHONY: all deps build asan clang test fuzz demo bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CHECKED) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DLORVA_SANITIZE=ON $(CHECKED) >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

# Built only: what another compiler warns about fails here.
clang: deps
	cmake -S . -B $(CLANG) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ $(CHECKED) >/dev/null
	cmake --build $(CLANG) -j $(JOBS)

test: build asan clang
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure

fuzz: deps
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DLORVA_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	@scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

demo: build
	@scripts/demo.sh $(BUILD)/bin

bench: build
	@scripts/bench.sh $(BUILD)/bin

clean:
	rm -rf $(BUILD) $(ASAN) $(CLANG) $(FUZZ)
