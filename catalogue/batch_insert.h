#pragma once

#include "catalogue/sqlite_db.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Rows for one table, gathered and written `rows` to a statement: much of
// SQLite's work for an insert is per statement, so rows cost half as much
// 64 at a time. Give the statement as INSERT OR FAIL: otherwise a statement
// of many rows keeps a journal of every page it changes, to undo its rows
// should one of them fail, which costs more than it saves when the rows go
// all over their table (the caller undoes the whole transaction instead).
// A virtual table takes its rows best one at a time. Rows not written yet
// are not in the table: Flush before reading it.
class BatchInsert {
public:
    static constexpr int kRows = 64;

    // `head` is "INSERT OR FAIL INTO table (a, b, c)" for `columns` columns.
    BatchInsert(Database& db, const std::string& head, int columns, int rows);

    // The next value of the row being given, in column order.
    BatchInsert& Int(std::int64_t value);
    BatchInsert& Null();
    BatchInsert& Text(std::string_view text);
    BatchInsert& Blob(std::string_view bytes);
    // TEXT when `bytes` are valid UTF-8, a BLOB of them otherwise.
    BatchInsert& Bytes(std::string_view bytes);
    // Writes every row given.
    void Flush();

private:
    struct Value {
        enum class Kind { null, integer, text, blob } kind = Kind::null;
        std::int64_t integer = 0;
        std::string bytes;
    };
    void Bind(Statement& statement, const Value& value, int index);
    void WriteFull();

    int columns_;
    Statement many_, one_;
    std::vector<Value> values_; // of the rows not written yet
    std::size_t used_ = 0;      // of values_ (kept, so that their buffers are used again)
};
