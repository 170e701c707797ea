/*
 * Closes the descriptor a DirectoryHandle owns; a negative one is left alone.
 */
#include "platform/directory_handle.h"

#include <unistd.h>

DirectoryHandle::~DirectoryHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}
