#include "platform/failure_text.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace {

constexpr const char* kOutOfMemory = "out of memory";

} // namespace

std::string FailureText(const std::exception& failure)
{
    // A length beyond what a container can hold is memory asked for that no
    // machine has.
    if (dynamic_cast<const std::bad_alloc*>(&failure) || dynamic_cast<const std::length_error*>(&failure))
        return kOutOfMemory;
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
        return system->code().message();
    return failure.what();
}

std::string FailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return FailureText(e);
    } catch (...) {
        return "an unknown failure";
    }
}
