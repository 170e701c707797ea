#pragma once

#include <exception>
#include <string>

// What the user is told of a failure: the system's reason for an I/O error
// ("No such file or directory"), "out of memory" when memory ran out, the
// message of any other error; never the name of a C++ type.
std::string FailureText(const std::exception& failure);
std::string FailureText(const std::exception_ptr& failure);
