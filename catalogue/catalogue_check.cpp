/*
 * Checks an open catalogue from SQLite's own pages up to the links between its tables, and gathers
 * what is wrong as lines of text. CheckCatalogue runs each part through Step, so that a part
 * SQLite cannot finish becomes one more line and the next parts still run. Ids loads the ids of
 * three tables into sets, against which Contents and Files then look up the ids they meet, so it
 * has to run before them.
 */
#include "catalogue/catalogue_check.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/sqlite_db.h"
#include "text/shown_name.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace {

class Checker {
public:
    explicit Checker(Database& db) : db_(db) {}

    // Only the first kMaxDamage findings keep their text; later ones are just counted in more, so
    // a badly damaged catalogue cannot make the list grow without end.
    void Damage(std::string what)
    {
        if (check_.damage.size() < CatalogueCheck::kMaxDamage)
            check_.damage.push_back(std::move(what));
        else
            ++check_.more;
    }

    // Runs one step; one that SQLite cannot finish is damage of `what`.
    void Step(const char* what, const std::function<void()>& step)
    {
        // Only DatabaseError counts as damage; any other exception leaves CheckCatalogue without a
        // result.
        try {
            step();
        } catch (const DatabaseError& e) {
            Damage(std::string(what) + " cannot be read (" + e.what() + ")");
        }
    }

    void Pages()
    {
        // A sound database gives the single row "ok"; otherwise each row is one problem, and the
        // 100 limits how many SQLite looks for.
        Statement check(db_, "PRAGMA integrity_check(100)");
        while (check.Step())
            if (check.Bytes(0) != "ok")
                Damage("SQLite: " + OneLine(check.String(0)));
    }

    void SearchIndex()
    {
        try {
            // Written as an insert, but SQLite's full-text search takes it as a command: it adds
            // no row, and fails when the index is damaged. That error is thrown on to Step, which
            // records it.
            db_.Execute("INSERT INTO names_search (names_search) VALUES ('integrity-check')");
        } catch (const DatabaseError& e) {
            if (e.Code() != SQLITE_READONLY) // the check is a command, which a read-only catalogue may refuse
                throw;
        }
    }

    void Counts()
    {
        Statement volumes(db_, "SELECT count(*) FROM volumes");
        Statement files(db_, "SELECT count(*) FROM files");
        check_.volumes = volumes.Step() ? volumes.Int(0) : 0;
        check_.files = files.Step() ? files.Int(0) : 0;
    }

    void Ids()
    {
        // A table's name cannot be bound as a parameter, so it is joined into the SQL; the names
        // come from this fixed list.
        for (const auto& [table, ids] : {std::pair{"names", &names_}, {"types", &types_}, {"contents", &contents_}}) {
            Statement rows(db_, (std::string("SELECT id FROM ") + table).c_str());
            while (rows.Step())
                ids->insert(rows.Int(0));
        }
    }

    void Contents()
    {
        Statement rows(db_, "SELECT id, objects, files FROM contents");
        std::vector<PackedObject> objects;
        std::vector<std::int64_t> files;
        while (rows.Step()) {
            files.clear();
            const bool filesRead = DecodeIds(rows.Bytes(2), files);
            // Found before the objects are parsed, because each message below names the content by
            // one of its files.
            const std::string of = FileOf(files, rows.Int(0));
            if (!ParseObjects(rows.Bytes(1), objects))
                Damage("the objects of " + of + " cannot be read");
            if (!filesRead)
                Damage("the list of the files with the objects of " + of + " cannot be read");
            for (const PackedObject& object : objects)
                if (!types_.count(object.typeId) || !names_.count(object.nameId)) {
                    Damage("an object of " + of + " has a type or name the catalogue does not hold");
                    // One finding per content is enough: a content with 500 such objects would
                    // otherwise fill the list by itself.
                    break;
                }
        }
    }

    void Names()
    {
        // Only whether both lists decode matters here; the ids in them are not looked up, so ids
        // can serve for both.
        Statement rows(db_, "SELECT name, contents, files FROM names");
        std::vector<std::int64_t> ids;
        while (rows.Step())
            if (!DecodeIds(rows.Bytes(1), ids) || !DecodeIds(rows.Bytes(2), ids))
                Damage("the list of what is named " + ShownName(rows.Bytes(0), ShownFor::terminal) + " cannot be read");
    }

    void Files()
    {
        // The LEFT JOIN keeps a file whose volume row is missing, with a null name; a plain join
        // would leave out just the files this looks for.
        Statement rows(db_, "SELECT f.path, v.name, f.content_id FROM files f LEFT JOIN volumes v ON v.id = f.volume_id");
        while (rows.Step()) {
            const std::string file = ShownName(rows.Bytes(0), ShownFor::terminal) + " on " +
                                     (rows.IsNull(1) ? std::string("no volume") : ShownName(rows.Bytes(1), ShownFor::terminal));
            if (rows.IsNull(1))
                Damage(file + ": its volume is not in the catalogue");
            else if (!rows.IsNull(2) && !contents_.count(rows.Int(2)))
                Damage(file + ": its objects are not in the catalogue");
        }
    }

    // Moves the findings out, so call it once, after the last step.
    CatalogueCheck Result() { return std::move(check_); }

private:
    // "PIANOS/GRAND.KRZ on SAMPLES1": a file of a content, to name it by.
    std::string FileOf(const std::vector<std::int64_t>& files, std::int64_t content)
    {
        // The plain join passes over ids whose file or volume is gone, and the first id that has
        // both gives the name. When none has, content 12 is called "content 12 (no file of it
        // found)".
        Statement row(db_, "SELECT f.path, v.name FROM files f JOIN volumes v ON v.id = f.volume_id WHERE f.id = ?1");
        for (const std::int64_t file : files)
            if (row.Bind(1, file).Step())
                return ShownName(row.Bytes(0), ShownFor::terminal) + " on " + ShownName(row.Bytes(1), ShownFor::terminal);
        return "content " + std::to_string(content) + " (no file of it found)";
    }

    Database& db_;
    CatalogueCheck check_;
    // Filled by Ids; Contents reads names_ and types_, Files reads contents_.
    std::unordered_set<std::int64_t> names_, types_, contents_;
};

} // namespace

CatalogueCheck CheckCatalogue(Database& db)
{
    Checker checker(db);
    checker.Step("the catalogue's pages", [&] { checker.Pages(); });
    checker.Step("the search index", [&] { checker.SearchIndex(); });
    checker.Step("the tables of volumes and files", [&] { checker.Counts(); });
    checker.Step("the names, types and contents", [&] { checker.Ids(); });
    checker.Step("the contents", [&] { checker.Contents(); });
    checker.Step("the names", [&] { checker.Names(); });
    checker.Step("the files", [&] { checker.Files(); });
    return checker.Result();
}
