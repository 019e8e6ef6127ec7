# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
# Both install what is missing, configure and build.
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DTABLARO_SANITIZE=ON
else ifeq ($(SANITIZE),thread)
# ThreadSanitizer: the servers, the WebSocket client and the tests that drive them (the
# room server's at one and at eight threads, alone and as a cluster).
BUILD_DIR ?= build-tsan
CMAKE_FLAGS += -DTABLARO_SANITIZE=thread
BUILD_TARGETS = tablaro-roomd tablaro-scored tablaro-sim test_scores_server test_rooms_service test_scores_e2e test_online test_cluster
# The online matches are paced by the wall clock; at TSan's speed on a busy machine one may
# miss its pace, so a failed test gets a second run (a TSan report fails both).
CTEST_FLAGS = -L 'test_scores_server|test_rooms_service|test_scores_e2e|test_online' --repeat until-pass:2
# The cluster's tests start many processes each: they run after the others, two at a
# time, so they do not put the wall-clock-paced online matches off their pace.
CTEST_THEN = -L test_cluster -j 2 --repeat until-pass:2
export TSAN_OPTIONS ?= halt_on_error=1 second_deadlock_stack=1
else
BUILD_DIR ?= build
endif

FUZZ_DIR ?= build-fuzz

.PHONY: all deps test-deps configure build run test fuzz format clean

all: build

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) $(if $(BUILD_TARGETS),--target $(BUILD_TARGETS))

run: deps build
	@bash scripts/run-game.sh $(BUILD_DIR) $(ARGS)

test: test-deps build
	@bash scripts/test-services.sh
	TABLARO_TEST_PG=$${TABLARO_TEST_PG:-postgresql:///postgres} \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600 $(CTEST_FLAGS)
	$(if $(CTEST_THEN),ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 600 $(CTEST_THEN))

# libFuzzer targets (clang, ASan and UBSan over every library they use), e.g.
#   build-fuzz/bin/fuzz_score_http -max_total_time=600 fuzz/corpus/score_http
fuzz:
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTABLARO_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz

format:
	find app core rooms table suitgame profile menu social ads sound game platform frontend server sim tests bench fuzz \
	  -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs -r clang-format -i

clean:
	rm -rf build build-sanitize build-tsan build-fuzz
