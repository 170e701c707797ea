#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

// A write that failed part way: the file holds `Lines()` whole lines, and
// nothing of the line that did not fit.
class IncompleteFile : public std::system_error {
public:
    IncompleteFile(std::error_code code, const std::string& path, std::size_t lines)
        : std::system_error(code, path), lines_(lines)
    {
    }
    std::size_t Lines() const { return lines_; }

private:
    std::size_t lines_;
};

// A plain-text file written line by line, each line followed by CR LF.
// Every failure throws std::system_error naming the path; a failed write
// throws IncompleteFile, the file then cut back to its last whole line.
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
    [[noreturn]] void Fail(int error);
    std::string path_;
    int fd_ = -1;
    std::string buffer_;
    std::size_t bufferLines_ = 0;
    std::size_t lines_ = 0;  // whole lines in the file
    std::int64_t bytes_ = 0; // their bytes
};
