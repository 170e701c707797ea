#include "cli/output_sink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

OutputSink::OutputSink(int fd, std::size_t bufferBytes) : fd_(fd), bufferBytes_(bufferBytes)
{
    buffer_.reserve(bufferBytes_ + bufferBytes_ / 4);
}

void OutputSink::Write(std::string_view bytes)
{
    buffer_ += bytes;
    FlushIfFull();
}

void OutputSink::Flush()
{
    // The buffer is emptied even when the write fails: the error ends the
    // work, and nothing must try to write those bytes again on the way out.
    try {
        WriteAll(fd_, buffer_);
    } catch (...) {
        buffer_.clear();
        throw;
    }
    buffer_.clear();
}

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw WriteError(errno, std::generic_category());
        }
        if (written == 0)
            throw WriteError(EIO, std::generic_category());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void KeepStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
}
