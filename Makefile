# make run   - installs what is missing, builds and starts WortFang
# make test  - installs what is missing, builds and runs every test
# make bench - builds and prints the benchmark figures
BUILD_DIR ?= build
JOBS ?= 2

.PHONY: all setup views build run test bench clean

all: build

setup:
	@scripts/setup.sh

views: setup
	npm run --silent build:views

build: views
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/wortfang

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) views/dist
