#pragma once

// Commands run as processes, for the benchmarks that time a whole program
// (krz, the window's program, the walkers, find and head) by the clock.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs `words` (the program looked up in PATH) with stdin and stderr on
// /dev/null and stdout into `out` when given, else on /dev/null; true when
// it exits with status 0. `spawnedAt`, when given, gets the CLOCK_MONOTONIC
// time (ns) taken just before the process was started.
bool RunProcess(const std::vector<std::string>& words, std::string* out = nullptr, std::int64_t* spawnedAt = nullptr);

// CLOCK_MONOTONIC in nanoseconds: one clock for a parent and its children.
std::int64_t MonotonicNs();

using Command = std::function<std::vector<std::string>()>;

// Registers a benchmark that runs the command `command` gives as a process
// at each iteration, timed by the clock (UseRealTime: the benchmark only
// waits, so its own CPU time says nothing), in milliseconds. `before`, when
// given, runs before each iteration with the clock stopped. The command is
// asked for on the benchmark's first run, so that trees are made only for
// the benchmarks that run, and run once untimed then, so that every
// benchmark starts on a warm cache.
benchmark::internal::Benchmark* RegisterProcessBenchmark(const std::string& name, Command command,
                                                         std::function<void()> before = {});
