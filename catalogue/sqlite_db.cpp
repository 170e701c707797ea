/*
 * Wraps SQLite's C interface so that connections, statements and transactions end with their
 * objects and failed calls surface as DatabaseError. Statements and transactions work through a
 * reference to their Database, which must stay alive while they are in use. A statement goes from
 * binding to stepping to reset, and two flags record where it stands, so callers seldom reset by
 * hand. A write transaction commits only after the gate's check has passed.
 */
#include "catalogue/sqlite_db.h"

#include "text/utf8.h"

#include <sqlite3.h>

#include <chrono>

Database::Database(const std::string& path, int flags)
{
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // SQLite can give a handle even when opening fails; it holds the message and must be
        // closed here, since the destructor does not run after a throw. Without a handle the text
        // comes from the code alone.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(code & 0xff, message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database()
{
    if (gate_.valid())
        gate_.wait(); // its thread reads the same file
    sqlite3_close_v2(db_);
}

void Database::PassGate(bool wait)
{
    if (!gate_.valid() || (!wait && gate_.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
        return;
    // The gate leaves gate_ before get() can throw, so its outcome is reported once and later
    // calls return at once.
    const std::shared_future<void> gate = std::move(gate_);
    gate_ = {};
    gate.get();
}

void Database::StopWhen(std::function<bool()> stop)
{
    stop_ = std::move(stop);
    constexpr int kSteps = 4096; // of SQLite's virtual machine: some microseconds
    if (!stop_) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    // A nonzero answer interrupts the running statement. The handler keeps this object's address,
    // which holds because a Database cannot be copied.
    sqlite3_progress_handler(
        db_, kSteps, [](void* self) { return static_cast<Database*>(self)->stop_() ? 1 : 0; }, this);
}

void Database::Check(int code) const
{
    // The low byte of an extended code is the primary one: 517 (SQLITE_BUSY_SNAPSHOT) gives 5,
    // SQLITE_BUSY. The message belongs to the connection's latest call, so check a code before
    // making another.
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw DatabaseError(code & 0xff, sqlite3_errmsg(db_));
}

void Database::Execute(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

bool Database::ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

Statement::Statement(const Database& db, const char* sql) : db_(db)
{
    db_.Check(sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, std::int64_t value)
{
    // SQLite refuses to bind while a statement is mid-run. A reset keeps the other parameters, so
    // only those that change need binding again.
    Reset();
    db_.Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text)
{
    Reset();
    db_.Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes)
{
    Reset();
    db_.Check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindBytes(int index, std::string_view bytes)
{
    return IsUtf8(bytes) ? Bind(index, bytes) : BindBlob(index, bytes);
}

Statement& Statement::BindUnowned(int index, std::string_view bytes, bool blob)
{
    Reset();
    const int size = static_cast<int>(bytes.size());
    db_.Check(blob ? sqlite3_bind_blob(statement_, index, bytes.data(), size, SQLITE_STATIC)
                   : sqlite3_bind_text(statement_, index, bytes.data(), size, SQLITE_STATIC));
    return *this;
}

Statement& Statement::BindNull(int index)
{
    Reset();
    db_.Check(sqlite3_bind_null(statement_, index));
    return *this;
}

bool Statement::Step()
{
    // A step after the end runs the statement again with the same bindings.
    if (finished_)
        Reset();
    active_ = true;
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    finished_ = true;
    if (code != SQLITE_DONE) {
        // The message is copied before the reset, which is itself a call on the connection and may
        // replace it.
        const DatabaseError error(code & 0xff, sqlite3_errmsg(db_.Handle()));
        Reset();
        throw error;
    }
    return false;
}

void Statement::Run()
{
    while (Step()) {
    }
}

void Statement::Reset()
{
    // The result is dropped because sqlite3_reset only repeats the error of the last step, which
    // Step throws itself.
    if (active_)
        sqlite3_reset(statement_);
    active_ = finished_ = false;
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

bool Statement::IsBlob(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_BLOB; }

std::string_view Statement::Bytes(int column) const
{
    // The blob form leaves TEXT as it is stored, so both kinds give their exact bytes.
    const void* data = sqlite3_column_blob(statement_, column);
    // Asked after the pointer, so that the size is that of the form just fetched. NULL and an
    // empty BLOB both give an empty view; IsNull tells them apart.
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string_view();
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction()
{
    // Goes round Execute, because a destructor must not throw.
    if (open_)
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit()
{
    // If the gate throws or COMMIT fails, open_ stays true and the destructor rolls back.
    db_.PassGate(true);
    db_.Execute("COMMIT");
    open_ = false;
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) { db_.Execute("BEGIN"); }

ReadTransaction::~ReadTransaction() { sqlite3_exec(db_.Handle(), "COMMIT", nullptr, nullptr, nullptr); }
