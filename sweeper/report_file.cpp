#include "sweeper/report_file.h"

#include "text/listing.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ReportFile::ReportFile(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        Fail(errno);
    buffer_.reserve(kBufferSize + 4096);
}

ReportFile::~ReportFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ReportFile::Fail(int error)
{
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), path_);
}

void ReportFile::WriteLine(std::string_view line)
{
    // Gathered here and handed over in large pieces: a write per line would
    // cost more than making the line.
    buffer_ += line;
    buffer_ += listing::kLineEnd;
    ++bufferLines_;
    if (buffer_.size() >= kBufferSize)
        WriteBuffer();
}

void ReportFile::WriteBuffer()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote >= 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        if (errno == EINTR)
            continue;
        // A full disk took part of the buffer: the file is cut back to its
        // last whole line, so that it ends as a report of fewer lines, not
        // in the middle of one. Lines hold no CR LF but their own.
        const int error = errno;
        const std::size_t end = done < 2 ? std::string::npos : buffer_.rfind(listing::kLineEnd, done - 2);
        const std::size_t kept = end == std::string::npos ? 0 : end + listing::kLineEnd.size();
        std::size_t keptLines = 0;
        for (std::size_t at = 0; (at = buffer_.find(listing::kLineEnd, at)) < kept; at += listing::kLineEnd.size())
            ++keptLines;
        if (kept < done)
            [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(bytes_ + static_cast<std::int64_t>(kept)));
        lines_ += keptLines;
        bytes_ += static_cast<std::int64_t>(kept);
        buffer_.clear();
        bufferLines_ = 0;
        throw IncompleteFile(std::error_code(error, std::generic_category()), path_, lines_);
    }
    lines_ += bufferLines_;
    bytes_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
    bufferLines_ = 0;
}

void ReportFile::Flush() { WriteBuffer(); }

void ReportFile::Close()
{
    if (fd_ < 0)
        return;
    WriteBuffer();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
}
