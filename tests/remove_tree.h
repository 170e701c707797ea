#pragma once

// Removes a directory tree however deep: a level at a time from the bottom
// up, going down by name and back up through "..", so that no full path is
// ever passed to the system and one descriptor at a time is open. For trees
// deeper than a path may be long, which QTemporaryDir cannot remove.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

inline void RemoveTree(const QString& root)
{
    int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dir < 0)
        return;
    std::vector<std::string> names; // of the levels below the root, down to `dir`
    for (;;) {
        // Removes what is not a directory; stops at the first subdirectory.
        std::string sub;
        if (DIR* stream = ::fdopendir(::dup(dir))) {
            ::rewinddir(stream);
            while (const dirent* entry = ::readdir(stream)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                if (::unlinkat(dir, name.c_str(), 0) != 0) {
                    sub = name;
                    break;
                }
            }
            ::closedir(stream);
        }
        if (!sub.empty()) {
            const int below = ::openat(dir, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (below < 0)
                break; // what cannot be removed stays, and the rest with it
            ::close(dir);
            dir = below;
            names.push_back(sub);
            continue;
        }
        if (names.empty())
            break;
        const int above = ::openat(dir, "..", O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = above;
        if (dir < 0 || ::unlinkat(dir, names.back().c_str(), AT_REMOVEDIR) != 0)
            break;
        names.pop_back();
    }
    if (dir >= 0)
        ::close(dir);
    ::rmdir(QFile::encodeName(root).constData());
}
