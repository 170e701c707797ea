#pragma once

// An open directory, closed when the last holder lets go of it. Files and
// subdirectories are opened relative to it, so that no path has to be
// looked up from the root again however deep the directory lies.
class DirectoryHandle {
public:
    explicit DirectoryHandle(int fd) : fd_(fd) {}
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};
