#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// One line on a terminal that tells how far a sweep has got: directories,
// files and objects so far and the directory being read. It is redrawn at
// most ten times a second, so that drawing it costs nothing measurable, and
// cleared when the sweep ends or a message must be shown.
class ProgressLine {
public:
    ProgressLine(int fd, bool enabled);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    struct Counts {
        std::int64_t directories = 0;
        std::int64_t files = 0;
        std::int64_t objects = 0;
    };
    bool Enabled() const { return enabled_; }
    // Redraws the line when the last drawing is old enough.
    void Update(const Counts& counts, const std::string& directory)
    {
        if (enabled_ && std::chrono::steady_clock::now() >= next_)
            Draw(counts, directory);
    }
    void Clear();

private:
    void Draw(const Counts& counts, const std::string& directory);

    int fd_;
    bool enabled_;
    bool shown_ = false;
    std::size_t width_ = 80;
    std::chrono::steady_clock::time_point next_{};
};
