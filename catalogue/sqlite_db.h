#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the catalogue's database, with SQLite's primary result code
// (SQLITE_BUSY, SQLITE_CORRUPT, ...) so that the command can say what it means.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// One open SQLite database, closed with the object. Every failure throws
// DatabaseError.
class Database {
public:
    // `flags` as for sqlite3_open_v2.
    Database(const std::string& path, int flags);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* Handle() const { return db_; }
    void Execute(const char* sql);
    bool ReadOnly() const;
    std::int64_t LastInsertId() const;
    // Throws DatabaseError for `code` when it is not a success.
    void Check(int code) const;

    // A condition each commit waits for, whose exception refuses it: a
    // check of the database that runs on a thread of its own meanwhile.
    void GateCommits(std::shared_future<void> gate) { gate_ = std::move(gate); }
    // Throws what the gate threw; returns when it passed or, without
    // `wait`, when it has not finished yet. The thread that writes.
    void PassGate(bool wait);

    // A long statement asks `stop` every few thousand of its steps and,
    // when it answers true, ends with DatabaseError(SQLITE_INTERRUPT): a
    // search that a newer one makes useless ends at once. Asked on the
    // thread that runs the statement; an empty one asks nothing.
    void StopWhen(std::function<bool()> stop);

private:
    sqlite3* db_ = nullptr;
    std::shared_future<void> gate_; // the writing thread's
    std::function<bool()> stop_;    // the thread's that uses the database
};

// A prepared statement. Parameters are bound by their 1-based index; a
// step either gives a row (true) or finishes (false). Binding resets a
// statement that was stepped, so one statement serves row after row.
class Statement {
public:
    Statement(const Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    // Bytes kept as a BLOB, so that they come back exactly as they were.
    Statement& BindBlob(int index, std::string_view bytes);
    // TEXT when `bytes` are valid UTF-8, a BLOB of them otherwise.
    Statement& BindBytes(int index, std::string_view bytes);
    Statement& BindNull(int index);
    // Text (or a BLOB) bound without a copy: `bytes` must stay as they are
    // until the statement has been stepped.
    Statement& BindUnowned(int index, std::string_view bytes, bool blob);
    bool Step();
    // Runs a statement that gives no rows.
    void Run();
    void Reset();

    std::int64_t Int(int column) const;
    bool IsNull(int column) const;
    bool IsBlob(int column) const;
    // The column's bytes, TEXT or BLOB alike; valid until the next step.
    std::string_view Bytes(int column) const;
    std::string String(int column) const { return std::string(Bytes(column)); }

private:
    const Database& db_;
    sqlite3_stmt* statement_ = nullptr;
    bool active_ = false;   // stepped since the last reset
    bool finished_ = false; // and it ran to its end
};

// A write transaction taken at once (BEGIN IMMEDIATE), rolled back unless
// committed: a failure or an exception leaves the database as it was.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

// A read transaction (BEGIN): the statements inside it read one state of
// the database and take its locks once, not once each.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& db_;
};
