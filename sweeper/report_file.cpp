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
    std::setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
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
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fwrite(listing::kLineEnd.data(), 1, listing::kLineEnd.size(), file_) != listing::kLineEnd.size() ||
        std::ferror(file_))
        Fail();
}

void ReportFile::Flush()
{
    errno = 0;
    if (std::fflush(file_) != 0)
        Fail();
}

void ReportFile::Close()
{
    if (!file_)
        return;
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
