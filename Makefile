# make run   - installs what is missing, builds and starts WortFang
# make test  - installs what is missing, builds and runs every test
# make bench - builds and prints the benchmark figures
# make package - builds the Debian package (in a tree of its own, with the portable whisper.cpp)
BUILD_DIR ?= build
PACKAGE_DIR ?= $(BUILD_DIR)-paket
JOBS ?= 2

.PHONY: all setup views build run test bench package clean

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

package: views
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWORTFANG_WHISPER_PORTABLE=ON -DWORTFANG_TESTS=OFF >/dev/null
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack
	@ls $(PACKAGE_DIR)/wortfang_*.deb

clean:
	rm -rf $(BUILD_DIR) $(PACKAGE_DIR) views/dist
