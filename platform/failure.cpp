/*
 * Turns errno values, file modes and exceptions into a failure kind to act on and a text to show.
 * Errno values go through FailureKindOf, also those FailureOf takes out of a std::system_error.
 * Running out of memory is tested before the other exception types, so that it gets one fixed
 * text. A file of the wrong type has an error category of its own, which FailureOf recognizes.
 */
#include "platform/failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

namespace {

constexpr const char* kOutOfMemory = "out of memory";

class FileTypeCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "file type"; }
    std::string message(int) const override { return "Not a regular file"; }
};

const std::error_category& FileType()
{
    // Error categories compare by address, so every code must refer to this one object for the
    // comparison in FailureOf to hold.
    static const FileTypeCategory category;
    return category;
}

bool OutOfMemory(const std::exception& failure)
{
    // A length beyond what a container can hold is memory asked for that no
    // machine has.
    return dynamic_cast<const std::bad_alloc*>(&failure) || dynamic_cast<const std::length_error*>(&failure);
}

} // namespace

FailureKind FailureKindOf(int error)
{
    switch (error) {
    case 0: return FailureKind::none;
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return FailureKind::notFound;
    case EACCES:
    case EPERM: return FailureKind::refused;
    case ENOMEM: return FailureKind::outOfMemory;
    // Whatever is not listed counts as io, for example EISDIR from FileTypeRefusal.
    default: return FailureKind::io;
    }
}

// The value 1 has meaning only within this category; being nonzero, it makes the code test as an
// error.
std::error_code NotRegularFileError() { return {1, FileType()}; }

std::error_code FileTypeRefusal(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return std::make_error_code(std::errc::is_a_directory);
    return NotRegularFileError();
}

Failure SystemFailure(int error)
{
    if (error == ENOMEM)
        return {FailureKind::outOfMemory, kOutOfMemory};
    return {FailureKindOf(error), std::generic_category().message(error)};
}

std::string FailureText(const std::exception& failure)
{
    if (OutOfMemory(failure))
        return kOutOfMemory;
    // The code's message leaves out the path that what() puts in front of it.
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
        return system->code().message();
    return failure.what();
}

std::string FailureText(const std::exception_ptr& failure)
{
    try {
        // Rethrowing gives access to the exception held; the pointer must not be null.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return FailureText(e);
    } catch (...) {
        return "an unknown failure";
    }
}

Failure FailureOf(const std::exception& failure)
{
    if (OutOfMemory(failure))
        return {FailureKind::outOfMemory, kOutOfMemory};
    if (const auto* kinded = dynamic_cast<const KindedError*>(&failure))
        return {kinded->Kind(), kinded->what()};
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        // This comes before the errno mapping, which would turn the foreign category into EIO and
        // so into io.
        if (system->code() == NotRegularFileError())
            return {FailureKind::notRegular, system->code().message()};
        // Only these two categories hold errno values. A 2 from another one is not ENOENT, so it
        // is mapped as EIO while its own message is kept.
        const int error = system->code().category() == std::generic_category() ||
                                  system->code().category() == std::system_category()
                              ? system->code().value()
                              : EIO;
        return {FailureKindOf(error), system->code().message()};
    }
    return {FailureKind::io, failure.what()};
}
