# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
# Both install what is missing, configure and build.
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DTABLARO_SANITIZE=ON
else
BUILD_DIR ?= build
endif

.PHONY: all deps test-deps configure build run test format clean

all: build

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	@bash scripts/run-game.sh $(BUILD_DIR) $(ARGS)

test: test-deps build
	@bash scripts/test-services.sh
	TABLARO_TEST_PG=$${TABLARO_TEST_PG:-postgresql:///postgres} \
	  ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

format:
	find app core rooms table suitgame profile menu social ads sound game platform frontend server sim tests bench fuzz \
	  -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs -r clang-format -i

clean:
	rm -rf build build-sanitize
