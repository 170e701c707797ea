#pragma once

// Owners of The Sleuth Kit's C handles, each closed by the library's own
// function, and the library's last error as a reason for the user. For the
// disk image reader's sources only: the library's header stays out of the
// headers its callers see.

#include <tsk/libtsk.h>

#include <memory>
#include <string>

namespace tsk {

struct CloseVolumeSystem {
    void operator()(TSK_VS_INFO* vs) const { tsk_vs_close(vs); }
};
struct CloseFileSystem {
    void operator()(TSK_FS_INFO* fs) const { tsk_fs_close(fs); }
};
struct CloseFile {
    void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};
struct CloseDirectory {
    void operator()(TSK_FS_DIR* dir) const { tsk_fs_dir_close(dir); }
};

using VolumeSystem = std::unique_ptr<TSK_VS_INFO, CloseVolumeSystem>;
using FileSystem = std::unique_ptr<TSK_FS_INFO, CloseFileSystem>;
using File = std::unique_ptr<TSK_FS_FILE, CloseFile>;
using Directory = std::unique_ptr<TSK_FS_DIR, CloseDirectory>;

// The library's message of its last failure on this thread, without the
// names of its internal functions ("fatfs_open: Invalid sector size" ->
// "Invalid sector size"), or `fallback` when it left none; the error state
// is cleared for the next call.
std::string LastError(const std::string& fallback);

} // namespace tsk
