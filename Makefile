# Two entry points do all the set-up: `make run` and `make test`.
JOBS ?= $(shell nproc)
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
EXAMPLE ?= examples/ifip.net
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps deps-mpi configure run release install test debug sanitize fuzz bench bench-large bench-scale bench-untimed bench-mpi bench-queries bench-ltl format format-check clean

all: release

# Tests are configured only by `make test`, so that building and installing need no test framework.
CONFIGURE = cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release

# PNML is read with expat: its headers are installed when missing (as root, or through sudo).
# lld links a release marlo with its start-up code side by side; it is installed when missing.
deps:
	@echo '#include <expat.h>' | $${CXX:-c++} -E -x c++ - >/dev/null 2>&1 || { \
	  [ "$$(id -u)" = 0 ] && sudo= || sudo=sudo; \
	  $$sudo apt-get update -q && $$sudo apt-get install -y -q libexpat1-dev; }
	@command -v ld.lld >/dev/null 2>&1 || { \
	  [ "$$(id -u)" = 0 ] && sudo= || sudo=sudo; \
	  $$sudo apt-get install -y -q lld || { $$sudo apt-get update -q && $$sudo apt-get install -y -q lld; }; }

# The distributed explorer needs Open MPI: `make test` and `make bench-mpi` install it when missing.
deps-mpi:
	@command -v mpicxx >/dev/null 2>&1 && command -v mpirun >/dev/null 2>&1 || { \
	  [ "$$(id -u)" = 0 ] && sudo= || sudo=sudo; \
	  $$sudo apt-get update -q && $$sudo apt-get install -y -q libopenmpi-dev openmpi-bin; }

configure: deps
	$(CONFIGURE)

release: configure
	cmake --build build/release -j $(JOBS) --target programs

run: release
	./build/release/marlo $(EXAMPLE)
	./build/release/marlo -S $(EXAMPLE)

install: release
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

test: deps deps-mpi
	$(CONFIGURE) -DMARLO_TESTS=ON
	cmake --build build/release -j $(JOBS)
	cd build/release && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in Debug.
sanitize: deps deps-mpi
	cmake -S . -B build/sanitize $(GEN) -DCMAKE_BUILD_TYPE=Debug -DMARLO_SANITIZE=ON -DMARLO_WERROR=ON \
	  -DMARLO_TESTS=ON
	cmake --build build/sanitize -j $(JOBS)
	cd build/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# libFuzzer on the whole pipeline for FUZZ_SECONDS: parsing (net language and PNML) with the
# composition commands, every construction, bounded explorations in both semantics, dated paths,
# the diagnoser with its scenario and detection delay, the properties (language and contest files)
# checked in both semantics, and every printer, seeded with the examples, the nets of the golden
# tests and the property files asked of them.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc
fuzz:
	mkdir -p build/fuzz fuzz-corpus/pipeline
	clang++ $(FUZZ_FLAGS) tests/fuzz/pipeline_fuzz.cpp src/set/set.cpp src/relation/relation.cpp \
	  src/net/*.cpp src/lang/*.cpp src/classes/*.cpp src/runs/*.cpp src/twin/*.cpp \
	  src/diagnosis/*.cpp src/props/*.cpp src/pnml/*.cpp -lexpat -o build/fuzz/pipeline_fuzz
	bash tests/fuzz/seeds.sh $(CURDIR)/build/fuzz/seeds
	# The target works in a scratch directory of its own: corpus paths are absolute. New inputs
	# go to the first directory; the seeds are only read.
	nice ./build/fuzz/pipeline_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 \
	  $(CURDIR)/fuzz-corpus/pipeline $(CURDIR)/build/fuzz/seeds

SOURCES = $(shell git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp')

format:
	clang-format -i $(SOURCES)

format-check:
	clang-format --dry-run --Werror $(SOURCES)

bench:
	cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DMARLO_BENCH=ON -DMARLO_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	./build/bench/marlo_bench
	bash bench/run.sh build/bench/marlo
	MODES='-twin -fault f;-I;-diag -fault f' bash bench/run.sh build/bench/marlo watch:2 watch:3 watchlate:3
	MODES='-diag -fault f;-diag -fault f -delay;-diag -fault f -scenario' bash bench/run.sh build/bench/marlo watch:2 watch:3 watchlate:3
	bash bench/path.sh build/bench/marlo lanes:26
	bash bench/run.sh build/bench/marlo pxlcycles:6
	MODES=-W bash bench/run.sh build/bench/marlo pxlcycles:7
	MODES='-I -P;-I -P -S;-twin -P -fault f;-twin -P -fault f -S' bash bench/run.sh build/bench/marlo watch:2
	MODES='-I -P;-twin -P -fault f' bash bench/run.sh build/bench/marlo watch:3

# Nets of 10 000 to 1 000 000 transitions: parse time, peak memory and time per class.
bench-large: release
	bash bench/large.sh build/release/marlo

# Exploration rate and memory per class from 100 thousand to 10 million classes.
bench-scale: release
	bash bench/scale.sh build/release/marlo

# marlo against SPIN on untimed nets (kanban, philosophers, wide, dense guards, mixed): times,
# peak memory and their ratios; KANBAN6=1 adds the kanban system with 6 tokens per cell (11
# million markings). SPIN and a C compiler come from Debian; SPIN is installed when missing.
KANBAN6 ?=
bench-untimed: release
	command -v spin >/dev/null || { [ "$$(id -u)" = 0 ] && sudo= || sudo=sudo; \
	  $$sudo apt-get install -y spin || { $$sudo apt-get update && $$sudo apt-get install -y spin; }; }
	KANBAN6=$(KANBAN6) bash bench/untimed.sh build/release/marlo

# marlo-mpi at 1, 2 and 4 ranks against marlo, at about 1 and 10 million classes: times, peak
# memory per rank and summed, bytes sent per class, speed-up. Open MPI is installed when missing.
bench-mpi: deps-mpi release
	bash bench/mpi.sh build/release/marlo build/release/marlo-mpi

# Properties against the plain exploration: a file of 16 random properties that need the whole
# graph on the untimed and timed families (time and peak memory, with their ratios), and
# properties decided near the start on nets of about 10 million classes (wall time).
bench-queries: release
	bash bench/queries.sh build/release/marlo

# Linear-time properties against SPIN on the untimed families (kanban, philosophers): for each
# property that holds and each one whose counter-example comes early, marlo's and pan's times
# and peak memory with their ratios, the verdicts checked equal. SPIN is installed when missing.
bench-ltl: release
	command -v spin >/dev/null || { [ "$$(id -u)" = 0 ] && sudo= || sudo=sudo; \
	  $$sudo apt-get install -y spin || { $$sudo apt-get update && $$sudo apt-get install -y spin; }; }
	bash bench/ltl.sh build/release/marlo

clean:
	rm -rf build
