# holdfire: `make play` opens the game, `make test` builds and runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)
# The builds below run make again inside CMake; their "Entering directory" lines say nothing here.
MAKEFLAGS += --no-print-directory

.PHONY: play test test-debug test-sanitize fuzz soak bench bench-scores balance sound-report deps configure-release configure-debug configure-asan check-content clean web serve-web test-web deps-web bench-web web-shots

deps:
	@scripts/install-deps

configure-release: deps
	@cmake --preset release -DHF_WERROR=$(WERROR) >/dev/null

configure-debug: deps
	@cmake --preset debug -DHF_WERROR=$(WERROR) >/dev/null

configure-asan: deps
	@cmake --preset asan -DHF_WERROR=$(WERROR) >/dev/null

# Only the game: tests, fuzzers, benchmarks, tools and the score server are built by their own targets.
play: configure-release
	@cmake --build --preset release -j $(JOBS) --target holdfire
	@# Without a display the program says so in one line (and points to --headless); make adds nothing.
	@./build/release/app/holdfire $(ARGS) || { rc=$$?; [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ] || exit $$rc; }

# The whole suite in one Debug build under AddressSanitizer + UndefinedBehaviorSanitizer (clang), with
# the bounded fuzz runs: one build and one run find both the failing test and the memory fault.
# `make test-debug` runs it in a plain Debug build (gcc, no sanitizer) instead.
test: configure-asan
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

test-debug: configure-debug
	@cmake --build --preset debug -j $(JOBS)
	@ctest --preset debug -j $(JOBS)

# The programs whose tests use threads, under ThreadSanitizer.
test-sanitize: deps
	@cmake --preset tsan -DHF_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset tsan -j $(JOBS) --target thread_tests
	@ctest --preset tsan -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds (default 300), growing its corpus in build/asan.
FUZZ_SECONDS ?= 300
fuzz: configure-asan
	@cmake --build --preset asan -j $(JOBS) --target fuzz_targets
	@HF_FUZZ_SECONDS=$(FUZZ_SECONDS) HF_CONTENT_DIR=$(CURDIR)/content bash build/asan/tests/fuzz/long.sh

# 100,000 headless frames through lobby, runs and results: memory and objects flat, no error line,
# no leak at the end (the test build, under the sanitizers).
SOAK_FRAMES ?= 100000
soak: configure-asan
	@cmake --build --preset asan -j $(JOBS) --target soak
	@HF_CONTENT_DIR=$(CURDIR)/content LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  ./build/asan/tests/soak/soak --frames $(SOAK_FRAMES)

bench: configure-release
	@cmake --build --preset release -j $(JOBS)
	@scripts/run-benchmarks build/release
	@# The window's figures beside the bare SDL2 + OpenGL floor, with each aim as a ratio to it.
	@if [ -x build/release/bench/sdl/sdl_measure ]; then bench/sdl/run.sh build/release; \
	 else echo "bench: no window build (SDL2 and epoxy), so no window figures"; fi

# The score server's figures (Release): verifications per core, submissions per second and latency at
# 1, 4 and 16 clients under two fsync policies, one node beside a Redis Cluster (with and without
# WAIT) at 1, 16 and 64 clients, the front end under siege, a session's verifier CPU cut at 30 runs
# against one replay, Redis memory per 100,000 players with their kept journals. Not part of CI.
SCORES_WORKERS ?= 4
bench-scores: configure-release
	@cmake --build --preset release -j $(JOBS) --target holdfire-scores holdfire-scores-bench
	@./build/release/server/holdfire-scores-bench $(CURDIR)/build/release/server/holdfire-scores $(CURDIR)/content --workers $(SCORES_WORKERS)

# The balance report at two skills, each with its chart (build/balance/*.png), played side by side;
# fails when a check or a designer target does.
BALANCE_ARGS ?= --careers 6 --runs 40
balance: configure-release
	@scripts/install-deps --balance
	@cmake --build --preset release -j $(JOBS) --target holdfire-balance
	@mkdir -p build/balance
	@./build/release/tools/holdfire-balance --skill casual --full-upgrade-runs 0 $(BALANCE_ARGS) --chart build/balance/casual.png > build/balance/casual.txt & c=$$!; \
	  ./build/release/tools/holdfire-balance --skill skilled $(BALANCE_ARGS) --chart build/balance/skilled.png > build/balance/skilled.txt; s=$$?; \
	  wait $$c; c=$$?; cat build/balance/casual.txt build/balance/skilled.txt; [ $$c -eq 0 ] && [ $$s -eq 0 ]

# Every clip as the game makes it, and the sound of each shipped replay as the mixer puts it out,
# measured (EBU R128 loudness, true peak, DC, loop seams) against the sound targets; fails on a miss.
SOUND_MUSIC := MainBGSound IngameBGSound
sound-report: configure-release
	@cmake --build --preset release -j $(JOBS) --target holdfire holdfire-sound-report
	@rm -rf build/sound && mkdir -p build/sound/clips build/sound/mix
	@./build/release/app/holdfire --write-sounds build/sound/clips >/dev/null
	@# The clips are listed by the shell when the report runs: make would list them before they are written.
	@# The armory replay starts from a save with the gold it spends (as its test gives it).
	@./build/release/tools/holdfire-sound-report --profile build/sound/data-armory_upgrade --gold 5000
	@for r in tests/replays/*.txt; do n=$$(basename $$r .txt); \
	  ./build/release/app/holdfire --headless --data-dir build/sound/data-$$n --replay $$r \
	    --record-audio build/sound/mix/$$n.wav 2>build/sound/mix/$$n.log || { cat build/sound/mix/$$n.log; exit 1; }; done
	@./build/release/tools/holdfire-sound-report \
	  --music $(foreach m,$(SOUND_MUSIC),build/sound/clips/$(m).wav) \
	  --effects $$(for f in build/sound/clips/*.wav; do case " $(SOUND_MUSIC) " in *" $$(basename $$f .wav) "*) ;; *) echo $$f;; esac; done) \
	  --mix build/sound/mix/*.wav > build/sound/report.txt; rc=$$?; cat build/sound/report.txt; exit $$rc

check-content: configure-release
	@cmake --build --preset release -j $(JOBS) --target holdfire
	@./build/release/app/holdfire --check-content

# The web build: build/web/ holds index.html, holdfire.js, holdfire.wasm and holdfire.data, the icons,
# manifest and service worker, and a .gz and a .br of each file that compresses.
deps-web:
	@scripts/install-deps --web

web: deps-web
	@cmake --preset web -DHF_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset web -j $(JOBS)

# The manifest's install screenshots (backend/web/page/screenshot-wide.png and -narrow.png), taken
# from the game's own window under Xvfb. They are kept in the tree, so the web build (Emscripten
# only) needs no native build of its own; take them again when the game's look changes.
web-shots: configure-release
	@cmake --build --preset release -j $(JOBS) --target holdfire
	@scripts/web-shots build/release/app/holdfire backend/web/page

# Serves build/web on 127.0.0.1 only (PORT=8000 by default), each file Brotli- or gzip-encoded as the
# browser takes it.
PORT ?= 8000
serve-web: web
	@scripts/serve-web --port $(PORT) build/web

# Plays the page in headless Chromium (tests/browser); WEB_SHOT=FILE keeps its screenshot.
test-web: web
	@node tests/browser/web-test.mjs build/web $(if $(WEB_SHOT),--screenshot $(WEB_SHOT))

# The page's figures (not in CI): first frame cold and offline beside a WebGL floor, bytes on the wire
# and the Lighthouse scores, on two cores (bench/web; its npm packages in bench/web/node_modules).
# BENCH_CPUS: the two cores it runs on.
BENCH_CPUS ?= 0,1
bench-web: web
	@[ -d bench/web/node_modules/lighthouse ] || (cd bench/web && npm ci --no-audit --no-fund --loglevel=error)
	@taskset -c $(BENCH_CPUS) node bench/web/bench-web.mjs build/web

clean:
	rm -rf build
