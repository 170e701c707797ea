#pragma once

// A scratch folder for one benchmark run, removed by the guard at exit.

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class BenchDir {
public:
    explicit BenchDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~BenchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
