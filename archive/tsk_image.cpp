#include "archive/tsk_image.h"


#include <tsk/libtsk.h>

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

void CloseCallback(TSK_IMG_INFO*) {} // the library never closes an image of ours

void StatCallback(TSK_IMG_INFO*, FILE*) {}

} // namespace

TskImage::TskImage(ByteSource& bytes) : bytes_(bytes)
{
    // Zeroed but for the 2 MiB of cached blocks themselves, which the
    // library fills before it reads them: zeroing those would cost more
    // than opening the image.
    info_ = static_cast<Info*>(std::malloc(sizeof(Info)));
    if (!info_)
        throw std::bad_alloc();
    auto* raw = reinterpret_cast<unsigned char*>(info_);
    constexpr std::size_t blocksStart = offsetof(Info, tsk) + offsetof(TSK_IMG_INFO, cache);
    constexpr std::size_t blocksEnd = blocksStart + sizeof(TSK_IMG_INFO::cache);
    std::memset(raw, 0, blocksStart);
    std::memset(raw + blocksEnd, 0, sizeof(Info) - blocksEnd);
    info_->owner = this;
    // What tsk_img_open_external does, done here: that function's object
    // file brings in every image format the library reads (AFF, EWF, VHD,
    // VMDK) and the libraries behind them (curl, TLS, Kerberos, ...), whose
    // loading alone would cost every start of krz some 12 ms.
    TSK_IMG_INFO& img = info_->tsk;
    img.tag = TSK_IMG_INFO_TAG;
    img.itype = TSK_IMG_TYPE_EXTERNAL;
    img.size = bytes.Size();
    img.sector_size = 512;
    img.read = &ReadCallback;
    img.close = &CloseCallback;
    img.imgstat = &StatCallback;
    if (pthread_mutex_init(&img.cache_lock.mutex, nullptr) != 0) {
        std::free(info_);
        throw std::bad_alloc();
    }
}

TskImage::~TskImage()
{
    pthread_mutex_destroy(&info_->tsk.cache_lock.mutex); // tsk_img_close, which lies with tsk_img_open_external
    std::free(info_);
}

TSK_IMG_INFO* TskImage::Get() const { return &info_->tsk; }

void TskImage::ClaimSize(std::int64_t size) { info_->tsk.size = size; }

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
