#pragma once

#include <string>
#include <string_view>
#include <system_error>

// A failed write of the listing, told apart from the read errors of a sweep.
class WriteError : public std::system_error {
public:
    using std::system_error::system_error;
};

// The listing's bytes on their way to a file descriptor, gathered in a large
// buffer so that a long listing costs few system calls. Every failed write
// throws WriteError at once, so that the work stops at the first one.
class OutputSink {
public:
    explicit OutputSink(int fd, std::size_t bufferBytes = 1 << 20);
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // The buffer that the listing is appended to; Flush when it is full enough.
    std::string& Buffer() { return buffer_; }
    void Write(std::string_view bytes);
    // Hands what is buffered to the system when the buffer is full.
    void FlushIfFull()
    {
        if (buffer_.size() >= bufferBytes_)
            Flush();
    }
    void Flush();
    int Fd() const { return fd_; }

private:
    int fd_;
    std::size_t bufferBytes_;
    std::string buffer_;
};

// Writes all of `bytes` to `fd`, going on after interrupted and partial
// writes; throws WriteError with the system's reason.
void WriteAll(int fd, std::string_view bytes);

// A descriptor among 0, 1 and 2 that is closed would be taken by the next
// file opened, so that the listing could land in a .KRZ file: such a
// descriptor is taken by /dev/null, opened read-only so that writes to it
// fail with EBADF as they would have.
void KeepStandardDescriptors();
