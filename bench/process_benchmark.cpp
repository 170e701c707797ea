/*
 * Spawns a program, waits for it to end and reduces the outcome to true or false; the registered
 * benchmark times one such spawn and wait per iteration. The words of the command live in storage
 * shared by the runs of one benchmark, filled before its first timed loop. A process that fails
 * turns the run into an error naming the program.
 */
#include "process_benchmark.h"

#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

std::int64_t MonotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication: 2 s and 5 ns give 2000000005.
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

bool RunProcess(const std::vector<std::string>& words, std::string* out, std::int64_t* spawnedAt)
{
    std::vector<char*> argv;
    // The pointers borrow from `words`, which must hold at least the program's name and outlive
    // the spawn.
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the program; the dup2 copy on descriptor 1 stays
    // open.
    if (out && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (spawnedAt)
        *spawnedAt = MonotonicNs();
    const bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go first, or read would never see the end of the output.
    // Draining before waitpid keeps a child that fills the pipe from blocking for ever.
    if (out) {
        ::close(pipeFds[1]);
        out->clear();
        char chunk[4096];
        for (ssize_t n; started && (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
            out->append(chunk, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    // Without a start there is no child to wait for; death by a signal counts as failure.
    return started && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

benchmark::internal::Benchmark* RegisterProcessBenchmark(const std::string& name, Command command,
                                                         std::function<void()> before)
{
    // Made on the first run and kept for the others (the benchmark's
    // repetitions run on the main thread, one after another).
    auto words = std::make_shared<std::optional<std::vector<std::string>>>();
    return benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
               if (!*words) {
                   *words = command();
                   if (before)
                       before();
                   if (!RunProcess(**words)) {
                       state.SkipWithError(("failed: " + (**words)[0]).c_str());
                       return;
                   }
               }
               for (auto _ : state) {
                   if (before) {
                       state.PauseTiming();
                       before();
                       state.ResumeTiming();
                   }
                   if (!RunProcess(**words)) {
                       state.SkipWithError(("failed: " + (**words)[0]).c_str());
                       break;
                   }
               }
           })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}
