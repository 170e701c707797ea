#include "archive/tsk_image.h"

#include <tsk/libtsk.h>

#include <cstdlib>
#include <new>
#include <system_error>

// The library's part comes first, as it requires: it hands that part back
// to the callbacks, which find the rest behind it.
struct TskImage::Info {
    TSK_IMG_INFO tsk;
    TskImage* owner;
};

namespace {

ssize_t ReadCallback(TSK_IMG_INFO* img, TSK_OFF_T offset, char* out, size_t count)
{
    TskImage& image = *reinterpret_cast<TskImage::Info*>(img)->owner;
    return image.Read(offset, reinterpret_cast<std::uint8_t*>(out), count);
}

void CloseCallback(TSK_IMG_INFO*) {} // the memory is the TskImage's to free

void StatCallback(TSK_IMG_INFO*, FILE*) {}

} // namespace

TskImage::TskImage(ByteSource& bytes) : bytes_(bytes)
{
    // Zeroed, as the library expects of its block cache (2 MiB, mostly
    // never touched, so calloc's fresh pages cost nothing).
    info_ = static_cast<Info*>(std::calloc(1, sizeof(Info)));
    if (!info_)
        throw std::bad_alloc();
    info_->owner = this;
    if (!tsk_img_open_external(&info_->tsk, bytes.Size(), 0, &ReadCallback, &CloseCallback, &StatCallback)) {
        std::free(info_);
        throw std::bad_alloc(); // only refused for arguments that are ours and right
    }
}

TskImage::~TskImage()
{
    tsk_img_close(&info_->tsk);
    std::free(info_);
}

TSK_IMG_INFO* TskImage::Get() const { return &info_->tsk; }

long TskImage::Read(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    try {
        return static_cast<long>(bytes_.ReadAt(offset, out, count));
    } catch (const std::system_error& e) {
        failure_ = e.code().message();
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
    // No exception may cross the library's C frames: it gets an error of its own.
    tsk_error_reset();
    tsk_error_set_errno(TSK_ERR_IMG_READ);
    tsk_error_set_errstr("%s", failure_.c_str());
    return -1;
}
