#include "platform/open_in_directory.h"

#include "platform/directory_walk.h"

#include <system_error>

namespace {

constexpr std::size_t kDirectPathLimit = 256;

} // namespace

void OpenInDirectory(const std::string& path, const DirectoryHandle& dir, const std::string& name,
                     const std::function<void(const std::string&)>& open)
{
    if (path.size() >= kDirectPathLimit) {
        try {
            open("/proc/self/fd/" + std::to_string(dir.Fd()) + "/" + name);
            return;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::no_such_file_or_directory)
                throw std::system_error(e.code(), path); // named as the user knows it
            // No /proc here, or the file is gone: the full path tells.
        }
    }
    open(path);
}
