/*
 * Gathers values given one at a time into inserts of many rows. The value methods fill the slots
 * of values_ up to used_; once all are taken, the next value makes WriteFull run many_ and begin
 * again at slot 0. Flush writes what is left, through one_ when the set is not full.
 */
#include "catalogue/batch_insert.h"

#include "text/utf8.h"

namespace {

// For 3 columns and 2 rows, head is followed by " VALUES (?,?,?),(?,?,?)"; the placeholders count
// on from row to row, as WriteFull binds them.
std::string Values(const std::string& head, int columns, int rows)
{
    std::string row = "(";
    for (int i = 0; i < columns; ++i)
        row += i ? ",?" : "?";
    row += ')';
    std::string sql = head + " VALUES ";
    for (int i = 0; i < rows; ++i)
        sql += (i ? "," : "") + row;
    return sql;
}

} // namespace

BatchInsert::BatchInsert(Database& db, const std::string& head, int columns, int rows)
    : columns_(columns), many_(db, Values(head, columns, rows).c_str()), one_(db, Values(head, columns, 1).c_str()),
      values_(static_cast<std::size_t>(columns * rows))
{
}

// A full set of rows is written when the next value comes (or at Flush),
// so that it is never written with a row half given.
BatchInsert& BatchInsert::Int(std::int64_t integer)
{
    if (used_ == values_.size())
        WriteFull();
    Value& value = values_[used_++];
    value.kind = Value::Kind::integer;
    value.integer = integer;
    return *this;
}

BatchInsert& BatchInsert::Null()
{
    if (used_ == values_.size())
        WriteFull();
    values_[used_++].kind = Value::Kind::null;
    return *this;
}

BatchInsert& BatchInsert::Text(std::string_view text)
{
    if (used_ == values_.size())
        WriteFull();
    Value& value = values_[used_++];
    value.kind = Value::Kind::text;
    value.bytes.assign(text);
    return *this;
}

BatchInsert& BatchInsert::Blob(std::string_view bytes)
{
    Text(bytes);
    // Text may have emptied the set first, but has taken a slot since, so used_ is at least 1
    // here.
    values_[used_ - 1].kind = Value::Kind::blob;
    return *this;
}

BatchInsert& BatchInsert::Bytes(std::string_view bytes) { return IsUtf8(bytes) ? Text(bytes) : Blob(bytes); }

void BatchInsert::Bind(Statement& statement, const Value& value, int index)
{
    switch (value.kind) {
    case Value::Kind::null:
        statement.BindNull(index);
        break;
    case Value::Kind::integer:
        statement.Bind(index, value.integer);
        break;
    case Value::Kind::text:
        // The string stays in its slot, which is not filled again before the statement has run.
        statement.BindUnowned(index, value.bytes, false);
        break;
    case Value::Kind::blob:
        statement.BindUnowned(index, value.bytes, true);
        break;
    }
}

void BatchInsert::WriteFull()
{
    for (std::size_t i = 0; i < used_; ++i)
        Bind(many_, values_[i], static_cast<int>(i) + 1);
    many_.Run();
    used_ = 0;
}

void BatchInsert::Flush()
{
    if (used_ == values_.size()) {
        WriteFull();
        return;
    }
    const auto columns = static_cast<std::size_t>(columns_);
    // With 3 columns and 7 values two rows are written; the seventh value is dropped with used_ =
    // 0, so finish a row before Flush.
    for (std::size_t row = 0; row + columns <= used_; row += columns) {
        for (std::size_t i = 0; i < columns; ++i)
            Bind(one_, values_[row + i], static_cast<int>(i) + 1);
        one_.Run();
    }
    used_ = 0;
}
