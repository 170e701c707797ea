#include "cli/progress_line.h"

#include "text/decimal.h"
#include "text/shown_name.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};
constexpr std::string_view kStart = "\r";
constexpr std::string_view kClearToEnd = "\x1b[K";

// The last `room` bytes of `text`, starting on a whole UTF-8 character.
std::string_view Tail(std::string_view text, std::size_t room)
{
    if (text.size() <= room)
        return text;
    std::size_t from = text.size() - room;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
        ++from;
    return text.substr(from);
}

void WriteQuietly(int fd, const std::string& bytes)
{
    // The line is only a courtesy: a failed write of it changes nothing.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, bytes.data(), bytes.size());
}

} // namespace

ProgressLine::ProgressLine(int fd, bool enabled) : fd_(fd), enabled_(enabled)
{
    winsize size{};
    if (enabled_ && ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        width_ = size.ws_col;
}

void ProgressLine::Draw(const Counts& counts, const std::string& path)
{
    // A name's control bytes would command the terminal the line is drawn on.
    const std::string directory = ShownName(path, ShownFor::terminal);
    std::string line(kStart);
    AppendNumber(line, counts.directories);
    line += " directories, ";
    AppendNumber(line, counts.files);
    line += " files, ";
    AppendNumber(line, counts.objects);
    line += " objects: ";
    // One column is kept free, so that the line never wraps; a long path
    // shows its end, where the directory being read is named.
    const std::size_t used = line.size() - kStart.size();
    const std::size_t room = width_ > used + 1 ? width_ - used - 1 : 0;
    if (directory.size() > room && room > 3) {
        line += "...";
        line += Tail(directory, room - 3);
    } else if (directory.size() <= room) {
        line += directory;
    }
    line += kClearToEnd;
    WriteQuietly(fd_, line);
    shown_ = true;
    next_ = std::chrono::steady_clock::now() + kRedrawInterval;
}

void ProgressLine::Clear()
{
    if (!shown_)
        return;
    WriteQuietly(fd_, std::string(kStart) + std::string(kClearToEnd));
    shown_ = false;
    next_ = {}; // drawn again at the next update
}
