#pragma once

// Runs a program as a benchmark's contender: one process per iteration,
// its output on /dev/null, an iteration that fails marking the benchmark.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench_process {

// Runs a program with stdout and stderr on /dev/null; false when it fails.
inline bool Spawn(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline void Run(benchmark::State& state, const std::vector<std::string>& words)
{
    for (auto _ : state)
        if (!Spawn(words))
            state.SkipWithError(("failed: " + words[0]).c_str());
}

} // namespace bench_process
