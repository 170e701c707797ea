#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// What went wrong with a file, a directory, an archive or an image, as a
// kind that every face acts on and the system's message that it shows.
// Faces never tell failures apart by their messages.
enum class FailureKind : std::uint8_t {
    none,
    notFound,       // no such file or directory (also: a path component is no directory, a link loop)
    refused,        // permission denied
    notRegular,     // a FIFO, device or socket where a file was wanted
    outOfMemory,
    io,             // any other failure of the system
    notArchive,     // a file taken for an archive or image that is neither
    damagedArchive, // an archive or member that cannot be read as it is: damaged, cut short,
                    // encrypted, of a kind the library does not read
    damagedImage,   // a disk image whose file system is damaged: chains, loops, entries past its end
    tooManyLayers,  // more compression layers than an archive has
    passedBy,       // held by an archive or image but passed by on purpose: nested too deep or too
                    // large, a path too deep, a link where a member of its name is
};

struct Failure {
    FailureKind kind = FailureKind::none;
    std::string message; // what the user is told; empty for none
    explicit operator bool() const { return kind != FailureKind::none; }
};

// The kind of a system error number.
FailureKind FailureKindOf(int error);

// The error of a file that is no regular file (a FIFO, socket or device),
// which has no errno of its own: "Not a regular file", of the kind
// notRegular.
std::error_code NotRegularFileError();
// Why a file whose fstat gives `mode` is not read as a file: nothing for a
// regular file, EISDIR for a directory, NotRegularFileError() otherwise.
std::error_code FileTypeRefusal(mode_t mode);

// A failure that is not a system error, thrown with its kind.
class KindedError : public std::runtime_error {
public:
    KindedError(FailureKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    FailureKind Kind() const { return kind_; }

private:
    FailureKind kind_;
};

// The failure an exception stands for: its kind, and the text that
// FailureText gives (platform/failure_text.h).
Failure FailureOf(const std::exception& failure);

// What the user is told of a failure: the system's reason for an I/O error
// ("No such file or directory"), "out of memory" when memory ran out, the
// message of any other error; never the name of a C++ type.
std::string FailureText(const std::exception& failure);
std::string FailureText(const std::exception_ptr& failure);

// The failure of a system error number, with the system's reason.
Failure SystemFailure(int error);
