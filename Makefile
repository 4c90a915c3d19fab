MAKEFLAGS += --no-print-directory
JOBS := $(shell nproc)
SOURCES = $(shell find bench docs driver examples platform sim tests utilities -name '*.cpp' -o -name '*.h')

configure = cmake --preset $(1) --log-level=WARNING >/dev/null
build = $(call configure,$(1)) && cmake --build --preset $(1) -j $(JOBS)

.PHONY: all demo test lint format bench clean

all:
	@scripts/need build
	@$(call build,programs)

demo:
	@scripts/need build
	@scripts/demo

test:
	@scripts/need build test
	@$(call build,test) && ctest --preset test -j $(JOBS)
	@$(call build,sanitize) && ctest --preset sanitize -j $(JOBS)

lint:
	@scripts/need build test lint
	@clang-format --dry-run --Werror $(SOURCES)
	@$(call build,test) --target embedded_files >/dev/null
	@printf '%s\n' $(filter %.cpp,$(SOURCES)) | xargs -P $(JOBS) -n 1 clang-tidy -p build/test --quiet \
	    --extra-arg=-fno-caret-diagnostics --extra-arg=-Wno-unknown-warning-option
	@echo 'lint: clean'

format:
	@scripts/need lint
	@clang-format -i $(SOURCES)

bench: all
	@cmake --build --preset programs -j $(JOBS) --target benchmark >/dev/null
	@build/bench/benchmark

clean:
	rm -rf build
