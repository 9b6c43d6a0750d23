# Varnolt: `make run` starts the program, `make test` runs every test, `make bench` the benchmarks.
# Each target installs the packages it needs first, configures once into build/ and builds.
# `make fuzz` runs every libFuzzer entry point (or those of FUZZ_TARGETS) for FUZZ_SECONDS each
# (clang, sanitizers, build-fuzz/), then FUZZ_SESSIONS random editing sessions of the view model.
# `make tsan` runs the threaded suites built with clang and ThreadSanitizer (build-tsan/); `make test`
# runs a subset of them too.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
# The editor's random sessions (the pseudo-target editor_sessions) run this many of each kind under
# `make fuzz`, split over JOBS processes.
FUZZ_SESSIONS ?= 4000
FUZZ_CXX ?= clang++-19
TSAN_DIR ?= build-tsan
TSAN_CXX ?= clang++-19
# The suites whose code runs threads: the logic layers and the window tests (offscreen).
TSAN_SUITES ?= core|formats|editor|translation|editorui|translationui|uikit|app|app_desktop|app_account
TSAN_LABELS ?= ^($(TSAN_SUITES))$$
# Tests that start another program (ours, git, sfparse, aapt2, python): Qt starts processes with a
# clone that shares the parent's memory until the exec, and clang 19's sanitizer runtime stops in
# its own check there ("CHECK failed: tsan_rtl.cpp:254"), whatever its options. A limit of the
# tool, not a race: these run under `make test` only.
TSAN_SPAWNING := CommandLine\..* \
  CorpusEditTest\.(OneStringsCellOfElementXChangesOnlyItsLine|OneCatalogCellOfIceCubesChangesOnlyItsEntry|ManySavesOfStringsCellsKeepEveryEditAndNothingElse) \
  CorpusTranslateTest\.(ElementXCzechColumnFillsItsMissingAndEmptyEntryInPlace|IceCubesJapaneseColumnChangesOnlyTheEmptyCells) \
  IceCubesCatalog\.OneEditChangesOnlyThatValue \
  InfoPlist\.SettingWrittenProjectLoadsAndRemovalsKeepSettings \
  JSONWriterProperty\.RandomEditsAndTheirReversal \
  AndroidLanguages\.(AddMakesCompilingFilesInQualifiedFolders|FirstSaveOfANewFile) \
  JSONLanguages\.(AddMakesEmptyObjectsForJSONGroupsOnly|FirstSaveOfANewFile) \
  XcodeCorpus\.(EveryStringsFileReadsLikeTheReferenceAndWritesBackUnchanged|OneEditIsOneLineOfDiff) \
  XcodeFileIO\.SameEntryCountAsReferenceParser \
  XcodeLanguagesCorpus\.(IceCubesAddThenRemoveLeavesTheTreeClean|ElementXAddsAndRemovesIcelandicAndKeepsVietnameseDictionaries) \
  XMLCorpus\.SetValuesChangeOneLine \
  XMLWriter\.(Cases|AnEmptyTargetOfAMarkupSourceIsWrittenAsMarkup) \
  OverlayToastTest\.AProgramEndsCleanlyWhileTheSharedToastStillHasLayers
# The subset of them `make test` runs as well: the group load, the operation queue, the file write
# queue, the file saves, the group loads, the held saves, the language changes and the view model's saves. Only these tests' programs are built in
# $(TSAN_DIR) for it.
TSAN_SUBSET_TARGETS := test_editor_groupload_test test_core_asyncoperation_test test_editor_filewritequeue_test \
  test_editor_localizeviewmodel_test test_editor_filesaves_test test_editor_unwrittenedits_test \
  test_editor_grouploads_test test_editor_heldsaves_test test_editor_languagechanges_test
TSAN_SUBSET_TESTS := ^(GroupLoadTest|GroupLoads|HeldSaves|OperationQueue|AsyncOperation|AsyncThrowBlockOperation|RunTask|FileWriteQueue|FileSaves|UnwrittenEdits|LanguageChanges)\.|^ViewModelTest\..*(Flush|Pending|Quit|Write|Save)
space := $(subst ,, )
TSAN_SKIP ?= -E '^($(subst $(space),|,$(strip $(TSAN_SPAWNING))))$$'
# The sanitizer's symbolizer, so that reports name our functions and lines (any recent
# llvm-symbolizer reads clang 19's debug information). Without a path the runtime finds none.
TSAN_SYMBOLIZER ?= $(firstword $(foreach tool,llvm-symbolizer-19 /usr/lib/llvm-19/bin/llvm-symbolizer llvm-symbolizer,\
  $(shell readlink -f "$$(command -v $(tool))" 2>/dev/null)))

TSAN_RUN_OPTIONS = suppressions=$(CURDIR)/scripts/tsan.supp halt_on_error=1 abort_on_error=0 exitcode=66 \
  second_deadlock_stack=1 external_symbolizer_path=$(TSAN_SYMBOLIZER) $(TSAN_EXTRA)

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# The corpus of real projects that the corpus tests and most benchmarks read: VARNOLT_CORPUS when
# it is set (even empty, which leaves the corpus out), else ../shared/corpus when that folder is
# there, as on CI. Without it the corpus tests are skipped, by name, and `make bench` fails.
ifeq ($(origin VARNOLT_CORPUS),undefined)
  ifneq ($(wildcard $(CURDIR)/../shared/corpus/.),)
    export VARNOLT_CORPUS := $(realpath $(CURDIR)/../shared/corpus)
  endif
endif

.PHONY: all packages configure build run test tsan-subset bench fuzz tsan clean

all: build

packages:
	@./scripts/install-packages

$(BUILD_DIR)/build.ninja:
	@launcher=""; if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi; \
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $$launcher

configure: packages $(BUILD_DIR)/build.ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/varnolt

# The main suite runs offscreen; the X11 subset under xvfb-run; keyring tests inside a D-Bus
# session with an unlocked keyring. The skipped tests, each with its reason, and the line
# "N passed, N failed, N skipped" close the output. One test: make test CTEST_ARGS="-R NAME".
# The reference tools the packages install (sfparse, aapt2, openstep_plist) must be there: a test
# that compares with one fails without it. The whole suite (no CTEST_ARGS) ends with the
# ThreadSanitizer subset, counted in the same summary: a race report fails its test.
ifeq ($(strip $(CTEST_ARGS)),)
test: build tsan-subset
	@VARNOLT_REFERENCE_TOOLS=required VARNOLT_TSAN_BUILD=$(TSAN_DIR) VARNOLT_TSAN_TESTS='$(TSAN_SUBSET_TESTS)' \
	  TSAN_OPTIONS="$(TSAN_RUN_OPTIONS)" ./scripts/run-tests $(BUILD_DIR) $(JOBS)
else
test: build
	@VARNOLT_REFERENCE_TOOLS=required ./scripts/run-tests $(BUILD_DIR) $(JOBS) $(CTEST_ARGS)
endif

# clang (from the packages' fuzz set) configures $(TSAN_DIR) once; later runs build in it.
tsan_configure = ./scripts/install-packages fuzz && { test -f $(TSAN_DIR)/build.ninja || cmake -S . -B $(TSAN_DIR) -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(TSAN_CXX) -DVARNOLT_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer -Wno-deprecated-declarations" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  $$(command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); }

tsan-subset:
	@$(tsan_configure)
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_SUBSET_TARGETS)

# Every benchmark; one that cannot run fails the target with its reason.
bench: build
	@cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@./scripts/run-benchmarks $(BUILD_DIR)

# Address and undefined-behaviour sanitizers and libFuzzer's coverage on every target; the
# entry points link libFuzzer's main. Not part of `make test`.
fuzz:
	@./scripts/install-packages fuzz
	@test -f $(FUZZ_DIR)/build.ninja || cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DVARNOLT_BUILD_TESTS=OFF -DVARNOLT_BUILD_BENCH=OFF -DVARNOLT_BUILD_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-deprecated-declarations" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  $$(command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	@cmake --build $(FUZZ_DIR) --target fuzzers -j $(JOBS)
	@if [ -n "$(filter-out editor_sessions,$(FUZZ_TARGETS))" ] || [ -z "$(FUZZ_TARGETS)" ]; then \
	  ./fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS) $(filter-out editor_sessions,$(FUZZ_TARGETS)); fi
	@if [ -z "$(FUZZ_TARGETS)" ] || [ -n "$(filter editor_sessions,$(FUZZ_TARGETS))" ]; then \
	  $(MAKE) --no-print-directory configure && \
	  cmake --build $(BUILD_DIR) --target test_editor_randomsessions_test -j $(JOBS) && \
	  ./scripts/run-sessions $(BUILD_DIR)/tests/editor/test_editor_randomsessions_test $(FUZZ_SESSIONS) $(JOBS); fi

# The same suites built with clang and ThreadSanitizer; any data race fails the run. Qt itself is
# not built with the sanitizer: scripts/tsan.supp names the few reports from inside Qt, and our
# queues mark their hand-offs through Qt for it. `make test` runs a subset (above).
tsan:
	@$(tsan_configure)
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $$(ninja -C $(TSAN_DIR) -t targets all \
	  | sed -nE 's/^(test_($(TSAN_SUITES))_[a-z0-9_]+_test):.*/\1/p' | sort -u)
	@TSAN_OPTIONS="$(TSAN_RUN_OPTIONS)" ./scripts/run-tests $(TSAN_DIR) $(JOBS) -L '$(TSAN_LABELS)' $(TSAN_SKIP) $(CTEST_ARGS)


# Removes every build folder: the main build, the sanitizer build and the fuzz build.
clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(TSAN_DIR)
