#pragma once

#include "krz/krz_file.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Loads a batch of .KRZ files on a few threads. Each load waits mostly on
// the system, so a sweep of many small files goes faster when several are in
// flight; the caller still takes the results in order.
class LoadPool {
public:
    struct Result {
        KRZFile krz;
        std::exception_ptr error; // set when the file could not be read
    };

    explicit LoadPool(unsigned threads);
    ~LoadPool();
    LoadPool(const LoadPool&) = delete;
    LoadPool& operator=(const LoadPool&) = delete;

    // Loads every path; result i belongs to path i. The calling thread works too.
    std::vector<Result> LoadAll(const std::vector<std::string>& paths);

private:
    void Work();
    bool TakeOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::vector<std::string>* paths_ = nullptr;
    std::vector<Result>* results_ = nullptr;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
