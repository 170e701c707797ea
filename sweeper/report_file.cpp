#include "sweeper/report_file.h"

#include "sweeper/listing.h"

#include <cerrno>
#include <system_error>

ReportFile::ReportFile(const std::string& path) : path_(path)
{
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        Fail();
    std::setvbuf(file_, nullptr, _IONBF, 0); // this class buffers
    buffer_.reserve(kBufferSize + 4096);
}

ReportFile::~ReportFile()
{
    if (file_)
        std::fclose(file_);
}

void ReportFile::Fail()
{
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), path_);
}

void ReportFile::WriteLine(std::string_view line)
{
    // Gathered here and handed over in large pieces: a write per line would
    // cost more than making the line.
    buffer_ += line;
    buffer_ += listing::kLineEnd;
    if (buffer_.size() >= kBufferSize)
        WriteBuffer();
}

void ReportFile::WriteBuffer()
{
    errno = 0;
    const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size() && !std::ferror(file_);
    buffer_.clear();
    if (!written)
        Fail();
}

void ReportFile::Flush()
{
    WriteBuffer();
    errno = 0;
    if (std::fflush(file_) != 0)
        Fail();
}

void ReportFile::Close()
{
    if (!file_)
        return;
    WriteBuffer();
    errno = 0;
    std::FILE* file = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) {
        if (!flushed)
            errno = flushError;
        Fail();
    }
}
