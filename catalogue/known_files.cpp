/*
 * Loads the catalogued rows of one volume and answers lookups by path. The paths lie end to end in
 * one string, and a row's number, which the index returns, leads to its entry, its path's end and
 * its two marks alike. Read must be over before threads look anything up. Find changes nothing,
 * while See and Replace write bits that share words in a vector<bool>, so they belong to one
 * thread.
 */
#include "catalogue/known_files.h"

#include "catalogue/sqlite_db.h"

#include <functional>

namespace {

std::size_t Hash(std::string_view path) { return std::hash<std::string_view>()(path); }

// Whether reading all of `table` is quicker than going through its index
// of volumes: when the volume holds a good part of the catalogue.
bool MostOf(Database& db, const std::string& table, std::int64_t volumeId)
{
    Statement volume(db, ("SELECT count(*) FROM " + table + " WHERE volume_id = ?1").c_str());
    Statement all(db, ("SELECT max(id) FROM " + table).c_str());
    volume.Bind(1, volumeId).Step();
    all.Step();
    // True when the volume holds more than a quarter of the highest id, which stands for the
    // number of rows without counting them: 300 rows with a highest id of 1000 give 1200 > 1000.
    // Gaps from deleted rows make it too high, which only affects speed.
    return 4 * volume.Int(0) > all.Int(0);
}

} // namespace

bool Within(std::string_view path, std::string_view dir)
{
    // The slash keeps "a/bc" out of "a/b", though it starts with the same letters.
    return dir.empty() || path == dir ||
           (path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/');
}

void KnownFiles::Read(Database& db, Of what, std::int64_t volumeId, const std::string& prefix)
{
    const std::string name = what == Of::archives ? "archives" : "files";
    const std::string sql = "SELECT id, path, device, inode, size, modified_ns, changed_ns, error IS NOT NULL, "
                            "device IS NULL OR changed_ns IS NULL, " +
                            std::string(what == Of::archives ? "0" : "archive_id") + " FROM " + name +
                            // Members through the index of files in archives, which holds them alone.
                            (what != Of::members && MostOf(db, name, volumeId) ? " NOT INDEXED" : "") +
                            " WHERE volume_id = ?1" +
                            (what == Of::files     ? " AND archive_id IS NULL"
                             : what == Of::members ? " AND archive_id IS NOT NULL"
                                                   : "");
    Statement rows(db, sql.c_str());
    rows.Bind(1, volumeId);
    while (rows.Step()) {
        const std::string_view path = rows.Bytes(1);
        if (!Within(path, prefix))
            continue;
        // The size before push_back is the number this row is about to get.
        index_.Add(path, Hash(path), static_cast<std::uint32_t>(files_.size()));
        paths_.append(path);
        ends_.push_back(paths_.size());
        const FileStamp stamp{static_cast<std::uint64_t>(rows.Int(2)), static_cast<std::uint64_t>(rows.Int(3)),
                              rows.Int(4), rows.Int(5), rows.Int(6)};
        files_.push_back({rows.Int(0), stamp, rows.Int(9), rows.Int(7) != 0, rows.Int(8) != 0});
    }
    // Clears every mark, so Read belongs before the first See or Replace.
    seen_.assign(files_.size(), false);
    replaced_.assign(files_.size(), false);
}

void KnownFiles::Replace(std::string_view path)
{
    if (files_.empty())
        return;
    if (const std::uint32_t at = index_.Find(path, Hash(path)); at != NameIndex::kNone)
        replaced_[at] = true;
}

const KnownFile* KnownFiles::Find(std::string_view path) const
{
    const std::uint32_t at = index_.Find(path, Hash(path));
    // Points into the vector, so it holds only until another Read adds rows.
    return at == NameIndex::kNone ? nullptr : &files_[at];
}

const KnownFile* KnownFiles::See(std::string_view path, bool& before)
{
    const std::uint32_t at = index_.Find(path, Hash(path));
    if (at == NameIndex::kNone)
        return nullptr;
    // `before` is set only for a catalogued path; on null it keeps the caller's value.
    before = seen_[at];
    seen_[at] = true;
    return &files_[at];
}

std::string_view KnownFiles::Path(std::size_t i) const
{
    // For the paths "a" and "bc" ends_ is 1, 3, so Path(1) starts at 1 and is 2 long.
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(paths_).substr(start, ends_[i] - start);
}
