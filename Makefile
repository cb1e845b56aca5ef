.PHONY: run test setup build install package clean

setup:
	scripts/setup

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j$$(nproc)

run: setup
	scripts/run

test: setup
	scripts/test

install: build
	cmake --install build

package: build
	scripts/package

clean:
	rm -rf build build-*
