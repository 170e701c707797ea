#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// A plain-text file written line by line, each line followed by CR LF.
// Every failure throws std::system_error naming the path.
class ReportFile {
public:
    // Creates the file, replacing one of that name.
    explicit ReportFile(const std::string& path);
    ~ReportFile(); // closes without reporting; call Close to learn of a failure
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    void WriteLine(std::string_view line);
    // Hands the buffered lines to the system, so that they are on disk and a
    // full disk shows now rather than at the end.
    void Flush();
    // Writes what is buffered and closes the file.
    void Close();

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    void WriteBuffer();
    [[noreturn]] void Fail();
    std::string path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
};
