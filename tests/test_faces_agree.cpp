// One generated tree through every face of the program, which must all
// agree: the sweep window's list, report and saved list, `krz sweep` in
// text and JSON, `krz list` of every file, the catalogue after `krz
// catalogue add`, and the same tree as an ISO image, a zip and a FAT image
// through `krz sweep --archives` and through the window's image drive. Each
// face is read back into one record per file and compared with `krz sweep
// --json`, which is compared with what the reader makes of each file's
// bytes. A few fixed seeds here; `./dev faces` runs many (KRZ_FACES_SEEDS,
// KRZ_FACES_SCALE), and KRZ_FACES_KEEP=1 keeps each seed's trees and images.
#include "archive/archive_writer.h"
#include "browser/form1.h"
#include "disk_image_fixture.h"
#include "face_records.h"
#include "krz/krz_file.h"
#include "krz_process.h"
#include "remove_tree.h"
#include "sweeper/sweeper.h"
#include "test_drives.h"
#include "tree_generator.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>

using faces::Difference;
using faces::FaceResult;
using faces::FileRecord;
using faces::Shows;
using tree_generator::Holder;

namespace {

// Builds one tree per seed, writes it to disk and into three images, runs krz and the sweep window
// over them, and parses what each prints, saves or shows into a FaceResult. The records of `krz
// sweep --json` are the reference from which the other expectations are derived. Check gathers
// mismatches in differences_ instead of stopping, and Report turns them into one verdict at the
// end of a seed. MakeTree has to come before MakeImages and the runs, since they work from
// generated_ and the folders it sets up. The limit here applies to the window's list and its saved
// copy, not to the report.
constexpr int kListLimit = 32700;

// The file's bytes; none when there is no file.
std::string ReadWhole(const std::string& path)
{
    // The path is held as raw bytes and decoded by Qt's file name rules. A file that cannot be
    // opened reads the same as an empty one.
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::string Text(const QByteArray& bytes) { return bytes.toStdString(); }

// The seeds to run: KRZ_FACES_SEEDS ("7", "1-200", "3,9,20-30"), else a few fixed ones.
std::vector<std::uint64_t> Seeds()
{
    const QByteArray given = qgetenv("KRZ_FACES_SEEDS");
    if (given.isEmpty())
        return {1, 2, 3, 4};
    std::vector<std::uint64_t> seeds;
    for (const QByteArray& part : given.split(',')) {
        // A lone number is a range of one, and both ends are included: "3,9,20-30" gives 13 seeds.
        // A range written backwards, such as "9-3", gives none, and text that is no number reads
        // as 0.
        const QList<QByteArray> range = part.split('-');
        const std::uint64_t first = range.first().toULongLong();
        const std::uint64_t last = range.size() > 1 ? range.last().toULongLong() : first;
        for (std::uint64_t seed = first; seed <= last; ++seed)
            seeds.push_back(seed);
    }
    return seeds;
}

// The window's faces: its list after "Crawl Thru Disk", its report and its
// saved list after "Crawl To Disk", its messages.
struct WindowFaces {
    std::vector<std::string> list;
    // Runs parallel to `list`: entry i is what activating line i asked to open, or a default
    // LineLead when it opened nothing.
    std::vector<faces::LineLead> leads; // of each line of the list
    // `saved` stays empty when SweepInWindow is called without the list.
    std::string report, saved;
    QStringList messages;
};

} // namespace

class FacesAgreeTest : public QObject, public TestDrives {
    Q_OBJECT
private:
    // Replaced for each seed. Dropping the old object also removes its folder, unless automatic
    // removal was switched off.
    std::unique_ptr<QTemporaryDir> work_;
    std::string tree_;   // the generated tree
    std::string images_; // the same as fat.img, iso.iso and zip.zip
    tree_generator::Tree generated_;
    // Filled under the shown path and under the real one, as some faces print a name in a changed
    // form and others give it exactly.
    std::map<std::string, std::string> forms_; // by the path as listings show it
    // Mismatches of the current seed over all its checks, so one run can show every face that
    // disagrees.
    std::vector<Difference> differences_;

    std::string Work(const std::string& name) const { return QFile::encodeName(work_->path()).toStdString() + "/" + name; }

    std::string FormOf(const std::string& shown) const
    {
        // Takes the image's name off the front, so that a file inside an image finds the form of
        // its original in the tree: "iso.iso/A/B.KRZ" is looked up as "A/B.KRZ". A path the
        // generator did not list gives "?".
        std::string path = shown;
        for (const char* image : {"fat.img/", "iso.iso/", "zip.zip/"})
            if (path.rfind(image, 0) == 0)
                path = path.substr(std::strlen(image));
        const auto found = forms_.find(path);
        return found == forms_.end() ? std::string("?") : found->second;
    }

    void Check(const std::string& face, const FaceResult& expected, const FaceResult& got, const Shows& shows)
    {
        // Compare gets FormOf as a callback, so that a path in a difference can be traced to the
        // form of file the generator made there.
        auto found = faces::Compare(face, expected, got, shows, [this](const std::string& path) { return FormOf(path); });
        differences_.insert(differences_.end(), found.begin(), found.end());
    }

    void MakeTree(std::uint64_t seed, bool manyObjects)
    {
        work_ = std::make_unique<QTemporaryDir>();
        // Any value that is not empty keeps the folder, even "0". The end of faces() reads this
        // setting back to decide whether to delete the tree.
        work_->setAutoRemove(qEnvironmentVariableIsEmpty("KRZ_FACES_KEEP"));
        // QTemporaryDir creates its folder for the owner alone; this lets others read and enter it
        // too.
        QVERIFY(::chmod(QFile::encodeName(work_->path()).constData(), 0755) == 0);
        tree_ = Work("tree");
        images_ = Work("images");
        QVERIFY(::mkdir(tree_.c_str(), 0755) == 0 && ::mkdir(images_.c_str(), 0755) == 0);
        tree_generator::Settings settings;
        settings.seed = seed;
        settings.manyObjects = manyObjects;
        // An unset variable or one that is no number reads as 0, which max raises to 1.
        settings.scale = std::max(1, qEnvironmentVariableIntValue("KRZ_FACES_SCALE"));
        generated_ = tree_generator::Generate(settings);
        tree_generator::WriteTree(generated_, tree_);
        forms_.clear();
        for (const auto& listed : tree_generator::ListedFiles(generated_)) {
            // Two files can have the same shown path. Their forms are then joined, so a second
            // file of form "y" after one of form "x" makes the entry "x / y". The reference stays
            // valid while the next line but one inserts, because a std::map does not move its
            // elements.
            std::string& form = forms_[faces::ShownPath(listed.path)];
            form += (form.empty() ? "" : " / ") + listed.form;
            forms_[listed.path] = form;
        }
    }

    // The held trees as an ISO image, a zip and a FAT16 image.
    void MakeImages()
    {
        // These two are written straight from the generated bytes, while the FAT image below is
        // filled from a staging folder on disk.
        for (const Holder holder : {Holder::iso, Holder::zip}) {
            std::vector<archive_fixture::Entry> entries;
            for (const auto& entry : tree_generator::HeldBy(generated_, holder).entries)
                entries.push_back({entry.path, entry.bytes, entry.kind == tree_generator::Kind::directory});
            archive_fixture::WriteArchiveFile(images_ + (holder == Holder::iso ? "/iso.iso" : "/zip.zip"),
                                              holder == Holder::iso ? archive_fixture::Format::iso9660
                                                                    : archive_fixture::Format::zip_deflated,
                                              entries);
        }
        const auto fat = tree_generator::HeldBy(generated_, Holder::fat);
        const std::string staging = Work("fat");
        QVERIFY(::mkdir(staging.c_str(), 0755) == 0);
        tree_generator::WriteTree(fat, staging);
        // Sizes the FAT image with room to spare: 4096 bytes are added per entry, the sum is
        // doubled and turned into KiB, and 16384 KiB is the least. For example, 100 files of
        // 100,000 bytes come to 10,409,600 bytes and so to an image of 20,331 KiB.
        std::uint64_t bytes = 0;
        for (const auto& entry : fat.entries)
            bytes += entry.bytes.size() + 4096;
        disk_image_fixture::WriteFileSystemImage(images_ + "/fat.img", {16, std::max<std::uint64_t>(16384, bytes * 2 / 1024), staging, 0});
    }

    // What the reader makes of each file's bytes, in no order.
    std::vector<FileRecord> FromTheFixture() const
    {
        std::vector<FileRecord> records;
        for (const auto& listed : tree_generator::ListedFiles(generated_)) {
            KRZFile krz;
            // The size is passed apart from the bytes because the generator only counts a file's
            // extra zeros and does not store them: 100 bytes with 900 zeros are loaded as a file
            // of 1000.
            krz.LoadFromBytes(listed.path, listed.file->bytes,
                              static_cast<std::int64_t>(listed.file->bytes.size() + listed.file->zeros));
            records.push_back(faces::ExactRecord(listed.path, krz));
        }
        return records;
    }

    // The reference's files that `holder` holds, below `prefix`.
    std::vector<FileRecord> Held(const std::vector<FileRecord>& reference, Holder holder, const std::string& prefix) const
    {
        // The paths are gathered for lookup only. The loop below walks the reference, so the
        // result keeps the reference's order, which the ordered checks of the images rely on.
        std::set<std::string> held;
        for (const auto& listed : tree_generator::ListedFiles(tree_generator::HeldBy(generated_, holder)))
            held.insert(listed.path);
        std::vector<FileRecord> records;
        for (const FileRecord& record : reference)
            if (held.count(record.path)) {
                records.push_back(record);
                records.back().path = prefix + record.path;
            }
        return records;
    }

    FaceResult RunJson(const QStringList& arguments, const std::string& root, const KrzSetting& setting = {})
    {
        // The output is parsed before Ran adds to the result, so a run that prints the right
        // records but ends badly still carries a stray.
        const KrzRun run = RunKrz(arguments, setting);
        FaceResult result = faces::ReadJsonLines(Text(run.out), root);
        Ran(run, result);
        return result;
    }
    static void Ran(const KrzRun& run, FaceResult& result)
    {
        // Neither an exit status other than 0 nor a word on stderr appears in the parsed output,
        // so both are added as strays. Text on stderr counts even when the status is 0.
        if (run.status != 0)
            result.strays.push_back("exit status " + std::to_string(run.status));
        if (!run.err.isEmpty())
            result.strays.push_back("said on stderr: " + Text(run.err));
    }

    FaceResult ReadCatalogue(const std::string& db)
    {
        FaceResult result;
        sqlite3* handle = nullptr;
        // Opened read-only, SQLite does not create a missing file, so a catalogue that was never
        // written shows up here as an error and not as an empty database.
        if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            result.strays.push_back("no catalogue: " + std::string(sqlite3_errmsg(handle)));
            // SQLite can hand back a handle even when opening fails, and it still has to be
            // closed. The message is copied out first because it belongs to the handle.
            sqlite3_close(handle);
            return result;
        }
        // Calls `row` for each row of a query. When the query cannot be prepared, `statement`
        // stays null: the loop is skipped and finalizing null does nothing.
        const auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK)
                result.strays.push_back(std::string("query failed: ") + sqlite3_errmsg(handle));
            while (statement && sqlite3_step(statement) == SQLITE_ROW)
                row(statement);
            sqlite3_finalize(statement);
        };
        // Keeps NULL apart from an empty value, as a missing count is not the same as an empty
        // one. SQLite returns a null pointer for a blob of no length, hence the "" in its place.
        // Taking the length from the column keeps zero bytes inside a name.
        const auto text = [](sqlite3_stmt* s, int column) -> std::optional<std::string> {
            if (sqlite3_column_type(s, column) == SQLITE_NULL)
                return std::nullopt;
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
            return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
        };
        const auto flag = [&](sqlite3_stmt* s, int column) { return std::string(sqlite3_column_int(s, column) ? "true" : "false"); };
        // Leads from a file's id to its index in result.files. An index stays right while the
        // vector grows, where a pointer would not. The query for files must therefore run before
        // the one for objects.
        std::map<std::int64_t, std::size_t> byId;
        rows("SELECT id, path, valid, farm_file, damaged, object_count, size, size_of_objects, size_of_samples, error "
             "FROM files ORDER BY id",
             [&](sqlite3_stmt* s) {
                 FileRecord file;
                 file.path = text(s, 1).value_or("");
                 file.valid = flag(s, 2);
                 file.farmFile = flag(s, 3);
                 file.damaged = flag(s, 4);
                 file.count = text(s, 5);
                 file.sizeOfFile = text(s, 6);
                 file.sizeOfObjects = text(s, 7);
                 file.sizeOfSamples = text(s, 8);
                 file.error = text(s, 9);
                 // Gives the file an empty list of objects, not a missing one. The objects query
                 // below appends through this optional and needs it to hold a value.
                 file.objects.emplace();
                 byId[sqlite3_column_int64(s, 0)] = result.files.size();
                 result.files.push_back(std::move(file));
             });
        rows("SELECT o.file_id, o.number, o.type, n.name, o.length FROM objects o JOIN names n ON n.id = o.name_id "
             "ORDER BY o.file_id, o.seq",
             [&](sqlite3_stmt* s) {
                 const auto at = byId.find(sqlite3_column_int64(s, 0));
                 // An object whose file_id matches no row of files is reported as a stray, as
                 // there is no record to put it in.
                 if (at == byId.end()) {
                     result.strays.push_back("an object of no file");
                     return;
                 }
                 result.files[at->second].objects->push_back(
                     {text(s, 1).value_or(""), text(s, 2).value_or(""), text(s, 3).value_or(""), text(s, 4).value_or("")});
             });
        sqlite3_close(handle);
        return result;
    }

    // `krz catalogue add` into a catalogue of its own, read from its tables
    // and, with `find`, through `krz find`.
    void CheckCatalogue(const std::string& face, const QStringList& add, const std::vector<FileRecord>& reference,
                        bool find)
    {
        // The database is named after the face, so the two calls for one seed, "catalogue" and
        // "catalogue --archives", do not add to each other's tables.
        const QString db = QFile::decodeName(Work(face + ".sqlite").c_str());
        const KrzRun run = RunKrz(QStringList{"catalogue", "add", "--db", db} << add);
        FaceResult got = ReadCatalogue(QFile::encodeName(db).toStdString());
        if (run.status != 0)
            got.strays.push_back("catalogue add: exit status " + std::to_string(run.status) + ": " + Text(run.err));
        Shows catalogue;
        catalogue.catalogue = true;
        // Records are matched without regard to order; the ids of the tables are not held to the
        // order of the sweep.
        catalogue.ordered = false;
        Check(face, faces::Expected(reference, catalogue), got, catalogue);
        if (!find)
            return;
        // Searches the database that the run above has just filled, so it has to come after it.
        const KrzRun found = RunKrz({"find", "--db", db, "--json", ""});
        FaceResult listed = faces::ReadFound(Text(found.out));
        Ran(found, listed);
        catalogue.found = true;
        Check("krz find, after " + face, faces::Expected(reference, catalogue), listed, catalogue);
    }

    // Sweeps `drive` in a fresh window: "Crawl Thru Disk", then "Crawl To
    // Disk" and "Save".
    WindowFaces SweepInWindow(const std::string& drive, const std::string& name, bool list)
    {
        WindowFaces faces;
        // Starts from no messages, so that those returned at the end belong to this sweep.
        services_.messages.clear();
        Sweeper sweeper(services_, *drives_);
        sweeper.Load();
        sweeper.show();
        sweeper.Controls().Drive->SetDrive(drive);
        sweeper.DriveChange();
        const ListBox* box = sweeper.Controls().KRZList;
        if (list) {
            sweeper.EnumClick();
            faces::LineLead shown;
            // Stands in for opening the file: it notes the path and object number that a line asks
            // for.
            sweeper.ShowFile = [&shown](const std::string& path, int object) { shown = {path, object}; };
            for (int i = 0; i < box->ListCount(); ++i) {
                faces.list.push_back(box->List(i));
                // Without this reset, a line that opens nothing would seem to open what the line
                // before it did.
                shown = {};
                sweeper.KRZListActivate(i); // a double click on the line
                faces.leads.push_back(shown);
            }
        }
        const std::string report = Work(name + " report.txt"), saved = Work(name + " saved.txt");
        // The answers are used in the order of the clicks: "Crawl To Disk" writes to the first
        // path and "Save" to the second. Swapping either pair would mix up the two texts.
        services_.answers = {report, saved};
        sweeper.ToDiskClick();
        faces.report = ReadWhole(report);
        if (list) {
            sweeper.SaveClick();
            faces.saved = ReadWhole(saved);
        }
        faces.messages = services_.messages;
        return faces;
    }

    void CheckWindow(const std::string& face, const WindowFaces& window, const std::string& root,
                     const std::vector<FileRecord>& reference, bool list)
    {
        Shows shows;
        shows.listing = shows.totals = true;
        // The window writes numbers with the system's decimal point, so the reader and the
        // expected text take it from there. The listings of `krz sweep` are checked with the
        // default separator.
        shows.separator = QLocale::system().decimalPoint().toStdString();
        // Under a German locale this makes sure Qt has really taken up the comma; otherwise such a
        // run would pass without testing it.
        if (qgetenv("LC_ALL").startsWith("de_DE"))
            QCOMPARE(shows.separator, std::string(","));
        FaceResult report = faces::ReadListingText(window.report, root, shows);
        // A message box stops nothing in this test, so it is added to the report's strays, where
        // the comparison can see it.
        for (const QString& message : window.messages)
            report.strays.push_back("message box: " + message.toStdString());
        Check(face + " report", faces::Expected(reference, shows), report, shows);
        if (!list)
            return;
        // Each set of expectations builds on the one before: the saved list is the report's
        // listing cut at the limit, and the list on screen adds to that what its lines open.
        Shows saved = shows;
        saved.listLimit = kListLimit;
        Check(face + " saved list", faces::Expected(reference, saved), faces::ReadListingText(window.saved, root, saved),
              saved);
        Shows listed = saved;
        listed.opens = listed.hintAtLimit = true;
        // Lines come from the list box one by one, without the line ending that the texts have.
        listed.lineEnd.clear();
        const FaceResult expected = faces::Expected(reference, listed);
        Check(face + " list", expected,
              faces::ReadListing(window.list, root, listed, &window.leads), listed);
    }

private slots:
    void initTestCase()
    {
        qputenv("KRZ_TEST_MOUNTINFO", "/nonexistent/mountinfo"); // a directory's volume is the directory itself
        qunsetenv("KRZ_TEST_LOAD_LOG");
    }

    void faces_data()
    {
        // Of the fixed seeds 1 to 4 only seed 1 gets the large files; among given ones it is 11,
        // 21 and so on.
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<bool>("manyObjects");
        // The files of 65,536 and 65,537 objects take most of a tree's time:
        // one tree in ten holds them.
        for (const std::uint64_t seed : Seeds())
            QTest::newRow(qPrintable("seed " + QString::number(seed))) << quint64{seed} << (seed % 10 == 1);
    }

    void faces()
    {
        QFETCH(quint64, seed);
        QFETCH(bool, manyObjects);
        differences_.clear();
        MakeTree(seed, manyObjects);
        MakeImages();
        // A failed QVERIFY in MakeTree or MakeImages returns from that helper alone, so the
        // failure has to be asked for here before the runs start on a half-made tree.
        if (QTest::currentTestFailed())
            return;
        const QString tree = QFile::decodeName(tree_.c_str());
        const QString images = QFile::decodeName(images_.c_str());

        // The reference, against what the reader makes of the bytes.
        Shows exact;
        const FaceResult reference = RunJson({"sweep", "--json", tree}, tree_);
        // The fixture's records come in the generator's order, not that of the sweep, so this
        // check leaves order out. The other JSON checks use `exact`, which keeps it.
        Shows unordered;
        unordered.ordered = false;
        Check("krz sweep --json against the fixture", FaceResult{FromTheFixture(), {}, {}}, reference, unordered);
        const std::vector<FileRecord>& files = reference.files;

        // A run with `-j 1` must give the same records in the same order as the default run.
        Check("krz sweep --json -j 1", reference, RunJson({"sweep", "--json", "-j", "1", tree}, tree_), exact);

        Shows listing;
        listing.listing = listing.totals = true;
        {
            const KrzRun run = RunKrz({"sweep", tree});
            FaceResult got = faces::ReadListingText(Text(run.out), tree_, listing);
            Ran(run, got);
            Check("krz sweep", faces::Expected(files, listing), got, listing);
        }

        // Kept as bytes, not QString, because a file name need not be valid UTF-8. The "./" keeps
        // a name that starts with a dash from being read as an option, and the output is then read
        // back against the root ".".
        QList<QByteArray> paths{"list"};
        for (const FileRecord& file : files)
            paths << QByteArray::fromStdString("./" + file.path);
        Shows listText;
        listText.listText = true;
        listText.lineEnd = "\n";
        {
            const KrzRun run = RunKrzBytes(paths, InDirectory(tree));
            FaceResult got = faces::ReadListText(Text(run.out), ".", listText);
            Ran(run, got);
            Check("krz list", faces::Expected(files, listText), got, listText);
        }
        {
            // Goes in at index 1, after "list" and before the files.
            paths.insert(1, "--json");
            const KrzRun run = RunKrzBytes(paths, InDirectory(tree));
            FaceResult got = faces::ReadJsonLines(Text(run.out), ".");
            Ran(run, got);
            Check("krz list --json", reference, got, exact);
        }

        CheckCatalogue("catalogue", {tree}, files, true);

        // The images, through krz and through the window's image drive.
        std::vector<FileRecord> inImages;
        // The images are taken in the order of their names, fat.img, iso.iso, zip.zip, because the
        // sweep of the folder is compared in order.
        for (const auto& [holder, name] : {std::pair{Holder::fat, "fat.img"}, {Holder::iso, "iso.iso"}, {Holder::zip, "zip.zip"}}) {
            const auto held = Held(files, holder, std::string(name) + "/");
            inImages.insert(inImages.end(), held.begin(), held.end());
        }
        Check("krz sweep --archives --json", FaceResult{inImages, {}, {}},
              RunJson({"sweep", "--archives", "--json", images}, images_), exact);
        {
            const KrzRun run = RunKrz({"sweep", "--archives", images});
            FaceResult got = faces::ReadListingText(Text(run.out), images_, listing);
            Ran(run, got);
            Check("krz sweep --archives", faces::Expected(inImages, listing), got, listing);
        }
        CheckCatalogue("catalogue --archives", {"--archives", images}, inImages, false);
        Check("krz list --json of the images", FaceResult{inImages, {}, {}},
              RunJson({"list", "--json", "fat.img", "iso.iso", "zip.zip"}, ".", InDirectory(images)), exact);
        // Here the image itself is the root, so the expected paths carry no image name in front,
        // unlike those in inImages.
        for (const auto& [holder, name] : {std::pair{Holder::fat, "fat.img"}, {Holder::iso, "iso.iso"}, {Holder::zip, "zip.zip"}})
            Check(std::string("krz sweep --json ") + name, FaceResult{Held(files, holder, ""), {}, {}},
                  RunJson({"sweep", "--json", images + "/" + name}, images_ + "/" + name), exact);

        // The tree has to be offered and read as a drive before SweepInWindow can choose it.
        OfferDrive({}, tree_);
        ReadDrives();
        CheckWindow("window", SweepInWindow(tree_, "window", true), tree_, files, true);
        {
            // Lives around the whole loop, so the browser that opened an image is still there
            // while the sweeper, which shares drives_ with it, sweeps that image. Only the report
            // is checked for these drives.
            Form1 browser(services_, *drives_, {}); // opens the images as drives
            browser.Load();
            for (const auto& [holder, name] :
                 {std::pair{Holder::fat, "fat.img"}, {Holder::iso, "iso.iso"}, {Holder::zip, "zip.zip"}}) {
                const std::string image = images_ + "/" + name;
                services_.messages.clear();
                browser.OpenPath(image);
                CheckWindow(std::string("window on ") + name, SweepInWindow(image, name, false), image,
                            Held(files, holder, ""), false);
            }
        }

        // When this fails it returns from Report alone, so the folder is still removed or its path
        // printed below.
        Report();
        if (work_->autoRemove())
            RemoveTree(work_->path()); // also names that are not UTF-8
        else
            qInfo().noquote() << "kept:" << work_->path();
    }

private:
    // What today's faces are known to get wrong, found by this test: each
    // entry's check is expected to fail while its differences are seen;
    // once its cause is mended the check passes, QtTest reports an XPASS,
    // and the entry goes.
    struct Known {
        // Shown by QtTest as the reason for the expected failure.
        const char* cause;
        std::function<bool(const Difference&)> matches;
    };
    // Empty, so at present every difference counts as unknown and fails the test.
    std::vector<Known> KnownToday() const { return {}; }

    void Report()
    {
        // Runs parallel to differences_; an entry set here is left out of the unknown ones counted
        // below.
        std::vector<bool> known(differences_.size(), false);
        for (const Known& entry : KnownToday()) {
            QStringList seen;
            for (std::size_t i = 0; i < differences_.size(); ++i)
                if (entry.matches(differences_[i])) {
                    known[i] = true;
                    // At most five differences are quoted for a cause, but each match is still
                    // marked as known.
                    if (seen.size() < 5)
                        seen << QString::fromStdString(differences_[i].Text());
                }
            // Applies to the very next check, so nothing that verifies may come between the two.
            // The empty first argument makes it hold for whichever seed is running.
            QEXPECT_FAIL("", entry.cause, Continue);
            QVERIFY2(seen.isEmpty(), qPrintable(seen.join('\n')));
        }
        // Known differences are skipped before the count goes up, and the count goes on past the
        // last one printed: with 250 unknown differences, 200 are shown and the failure says 250.
        int unknown = 0;
        for (std::size_t i = 0; i < differences_.size(); ++i)
            if (!known[i] && ++unknown <= 200)
                qWarning().noquote() << QString::fromStdString(differences_[i].Text());
        QVERIFY2(unknown == 0, qPrintable(QString::number(unknown) + " differences, the first 200 above"));
    }
};

QTEST_MAIN(FacesAgreeTest)
#include "test_faces_agree.moc"
