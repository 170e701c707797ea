// The sweep engine by itself: the order it hands a tree over in, the same
// events for every number of threads and budget, and what it passes by.
#include "krz_fixture.h"
#include "remove_tree.h"
#include "sweep/sweep_engine.h"
#include "sweep/thread_directories.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Taken {
    std::vector<std::string> events; // "D path", "F path objects", "E path: reason"
};

Taken SweepAll(SweepSettings settings)
{
    Taken taken;
    SweepEngine engine(std::move(settings));
    SweepEvent event;
    while (engine.Take(event) == SweepEngine::Taken::event) {
        switch (event.kind) {
        case SweepEvent::Kind::directory:
            taken.events.push_back("D " + event.path);
            break;
        case SweepEvent::Kind::file:
            taken.events.push_back("F " + event.PathOf(0) + " " +
                                   (event.catalogue ? std::to_string(event.catalogue->OBJCount)
                                                    : event.records.front().failure.message));
            break;
        case SweepEvent::Kind::error:
            taken.events.push_back("E " + event.path + ": " + event.failure.message);
            break;
        }
    }
    return taken;
}

// Runs `sweep` in a child process, so that a sweep that never ends fails the
// test instead of holding up the suite: what it returns (its events, say)
// comes back through a pipe; nullopt when it said nothing for `seconds`,
// or failed. (Under ThreadSanitizer a child of a process with threads
// cannot make threads of its own: the tests that use it are skipped there.)
std::optional<std::string> InChild(const std::function<std::string()>& sweep, int seconds)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string out = sweep();
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t wrote = ::write(pipeFds[1], out.data() + at, out.size() - at);
            if (wrote <= 0)
                break;
            at += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    // A child that says nothing for `seconds` is taken to hang.
    bool ended = false;
    for (int quiet = 0; quiet < seconds * 10;) {
        pollfd poll{pipeFds[0], POLLIN, 0};
        if (::poll(&poll, 1, 100) <= 0) {
            ++quiet;
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = true;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// A hook's shared state: a gate that holds back the reads it is called
// before while it is closed, and what it saw. The hook holds it, so that
// it outlives the engine: a worker may end after the engine.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int held = 0;                   // reads waiting at the gate now
    std::vector<std::string> reads; // "D path" and "F path", in the order called
    bool onCallerThread = false;    // a read was made on the caller's thread
    const std::thread::id caller = std::this_thread::get_id();

    void Close()
    {
        const std::lock_guard hold(lock);
        open = false;
    }
    void Open()
    {
        const std::lock_guard hold(lock);
        open = true;
        changed.notify_all();
    }
    void WaitUntilHeld(int reads)
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return held >= reads; });
    }
    std::vector<std::string> Reads()
    {
        const std::lock_guard hold(lock);
        return reads;
    }
};

// A read hook that records each read in `gate` and holds back at the gate
// those that `holds` names.
std::function<void(const std::string&, bool)> GateHook(const std::shared_ptr<Gate>& gate,
                                                       std::function<bool(const std::string&, bool)> holds)
{
    return [gate, holds = std::move(holds)](const std::string& path, bool directory) {
        std::unique_lock hold(gate->lock);
        gate->reads.push_back((directory ? "D " : "F ") + path);
        gate->onCallerThread = gate->onCallerThread || std::this_thread::get_id() == gate->caller;
        if (!holds(path, directory))
            return;
        ++gate->held;
        gate->changed.notify_all();
        gate->changed.wait(hold, [&] { return gate->open; });
        --gate->held;
    };
}

} // namespace

class SweepEngineTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::string root_;

    void Write(const std::string& name, int objects = 1)
    {
        const std::string path = root_ + "/" + name;
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        std::vector<fixture::Object> list(static_cast<std::size_t>(objects), fixture::Object{0x9001, 40, "p"});
        fixture::WriteFile(path, fixture::KrzBytes(fixture::Layout::single_block, list));
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        root_ = dir_->path().toStdString();
    }

    // Depth first, each directory's own files before what lies below it,
    // siblings by name with letter case ignored: "a-b" after all of "a/...",
    // where byte order would put it first.
    void walkOrder()
    {
        for (const char* file : {"c/C.KRZ", "a/z/q/Q.KRZ", "a/A.KRZ", "B/B.KRZ", "a-b/AB.KRZ", "b/a/BA.KRZ", "R.KRZ", "a/z/Z.KRZ"})
            Write(file);
        SweepSettings settings;
        settings.root = root_;
        std::vector<std::string> directories;
        for (const std::string& event : SweepAll(settings).events)
            if (event[0] == 'D')
                directories.push_back(event.substr(2 + root_.size()));
        QCOMPARE(directories, (std::vector<std::string>{"", "/a", "/a/z", "/a/z/q", "/a-b", "/B", "/b", "/b/a", "/c"}));
    }

    // However many threads do the work and however little the sweep may
    // hold ahead of its caller, it hands over the same events.
    void sameEventsForEveryThreadAndBudget()
    {
        for (int d = 0; d < 30; ++d)
            for (int f = 0; f <= d % 5; ++f)
                Write("t/" + std::to_string(d % 7) + "/" + std::to_string(d) + "/F" + std::to_string(f) + ".KRZ", 1 + f);
        for (int f = 0; f < 100; ++f) // more files than one thread loads at once
            Write("wide/W" + std::to_string(f) + ".KRZ", f % 3);
        SweepSettings settings;
        settings.root = root_;
        const Taken one = SweepAll(settings);
        QCOMPARE(std::count_if(one.events.begin(), one.events.end(), [](const std::string& e) { return e[0] == 'F'; }), 190);
        for (const unsigned jobs : {2u, 8u})
            for (const std::size_t budget : {std::size_t{1}, std::size_t{64} << 20}) {
                settings.jobs = jobs;
                settings.budget = budget;
                QCOMPARE(SweepAll(settings).events, one.events);
            }
    }

    // Files loaded together may come as one event: their texts joined in
    // walk order, their tallies summed, and a file that failed ending its
    // event, which then names it. For every number of threads the texts and
    // the failures are those of one event per file.
    void joinedFiles()
    {
        const auto name = [](int f) { return "W" + std::string(f < 10 ? "0" : "") + std::to_string(f) + ".KRZ"; };
        for (int d = 0; d < 4; ++d)
            Write("small/" + std::to_string(d) + "/S.KRZ", 2);
        SweepSettings settings;
        settings.root = root_;
        settings.format = [](const SweptFile& file, SweptText& text) {
            text.text += std::string(file.name) + ' ' +
                         (file.catalogue ? std::to_string(file.catalogue->OBJCount) : file.failure->message) + '\n';
        };
        // A file removed just before the turn of the one before it fails to load.
        const std::string removed = root_ + "/wide/" + name(40);
        settings.pauseAt = root_ + "/wide/" + name(39);
        settings.pause = [&] { QVERIFY(QFile::remove(QString::fromStdString(removed))); };
        struct Swept {
            std::string text;
            std::vector<std::string> failed;
            std::size_t files = 0, events = 0, objects = 0, misplaced = 0;
        };
        const auto sweep = [&](bool join, unsigned jobs) {
            for (int f = 0; f < 70; ++f) // more files than one thread loads at once
                Write("wide/" + name(f), 1 + f % 3);
            settings.joinFiles = join;
            settings.jobs = jobs;
            Swept swept;
            SweepEngine engine(settings);
            SweepEvent event;
            while (engine.Take(event) == SweepEngine::Taken::event) {
                if (event.kind != SweepEvent::Kind::file)
                    continue;
                // Each file keeps its record: its name, its part of the
                // text, what it adds to the totals, its failure.
                for (std::size_t i = 0; i < event.records.size(); ++i) {
                    const SweptRecord& record = event.records[i];
                    const std::string part = event.text.substr(record.textAt, record.textEnd - record.textAt);
                    if (part.substr(0, record.name.size() + 1) != std::string(record.name) + ' ')
                        ++swept.misplaced;
                    if (record.failure)
                        swept.failed.push_back(event.PathOf(i) + ": " + record.failure.message);
                    swept.objects += static_cast<std::size_t>(record.tally.objects);
                }
                swept.text += event.text;
                swept.files += event.records.size();
                ++swept.events;
            }
            return swept;
        };
        const Swept single = sweep(false, 1);
        QCOMPARE(single.files, std::size_t{74});
        QCOMPARE(single.events, single.files);
        QCOMPARE(single.misplaced, std::size_t{0});
        QCOMPARE(single.failed, std::vector<std::string>{removed + ": No such file or directory"});
        for (const unsigned jobs : {1u, 8u}) {
            const Swept joined = sweep(true, jobs);
            QCOMPARE(joined.text, single.text);
            QCOMPARE(joined.failed, single.failed);
            QCOMPARE(joined.files, single.files);
            QCOMPARE(joined.objects, single.objects);
            QCOMPARE(joined.misplaced, std::size_t{0});
            QVERIFY2(joined.events < 10, std::to_string(joined.events).c_str());
        }
    }

    // A file given as the root is an archive or disc image swept as its tree;
    // one that is neither is an error of that kind, not a success.
    void fileAsRoot()
    {
        Write("A.KRZ");
        SweepSettings settings;
        settings.root = root_ + "/A.KRZ";
        SweepEngine engine(settings);
        SweepEvent event;
        QCOMPARE(engine.Take(event), SweepEngine::Taken::event);
        QCOMPARE(event.kind, SweepEvent::Kind::error);
        QCOMPARE(event.path, settings.root);
        QCOMPARE(event.failure.kind, FailureKind::notArchive);
        QCOMPARE(engine.Take(event), SweepEngine::Taken::end);
        settings.root = root_ + "/missing";
        QVERIFY_THROWS_EXCEPTION(std::system_error, SweepEngine{settings});
    }

    // A worker's table of its own keeps what the program had open when the
    // sweep began and closes the copies of what was opened since (another
    // worker's directories, made before this worker); the table of the
    // thread that made it is untouched.
    void ownTableKeepsWhatWasOpenAtTheStart()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("the race detector keeps one table of descriptors for the process");
#endif
        const int kept = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::vector<int> keep{0, 1, 2, kept};
        const int later = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(kept >= 0 && later > kept);
        bool own = false;
        bool keptOpen = false;
        bool laterOpen = true;
        std::thread worker([&] {
            own = sweep::ThreadDirectories::TakeOwnTable(keep);
            keptOpen = ::fcntl(kept, F_GETFD) != -1;
            laterOpen = ::fcntl(later, F_GETFD) != -1;
        });
        worker.join();
        if (!own)
            QSKIP("the system gives no thread a table of its own");
        QVERIFY(keptOpen);
        QVERIFY(!laterOpen);
        QVERIFY(::fcntl(later, F_GETFD) != -1); // still open for this thread
        ::close(later);
        ::close(kept);
    }

    // A directory swept long before and removed, and one made meanwhile
    // that sorts later. On ext4 the new directory takes the removed one's
    // inode at once (once nothing holds that open); the sweep knows the
    // directories it has entered by inode and birth time, and sweeps the
    // new one.
    void directoryMadeWithTheInodeOfOneRemoved()
    {
        Write("p/a/X.KRZ");
        for (int b = 10; b < 40; ++b) // so that p/a is no longer held open
            Write("p/b" + std::to_string(b) + "/X.KRZ");
        Write("p/c/X.KRZ");
        struct stat removed {};
        struct stat made {};
        SweepSettings settings;
        settings.root = root_;
        settings.pauseAt = root_ + "/p/c/X.KRZ";
        settings.pause = [&] {
            ::stat((root_ + "/p/a").c_str(), &removed);
            std::filesystem::remove_all(root_ + "/p/a");
            Write("p/d/X.KRZ");
            ::stat((root_ + "/p/d").c_str(), &made);
        };
        const Taken taken = SweepAll(settings);
        const bool found = std::find(taken.events.begin(), taken.events.end(), "F " + root_ + "/p/d/X.KRZ 1") != taken.events.end();
        if (removed.st_ino != made.st_ino)
            QSKIP("the file system gave p/d an inode of its own this time");
        QVERIFY2(found, "p/d, which has the inode p/a had, is passed by");
    }

    // The directory the sweep is in moved away while its files are loaded,
    // and a link or another directory put at its path (a change made at the
    // pause, so every -j sees it alike). On one thread the rest of its files
    // load from the directory the caller holds open. Workers reach it by its
    // path again: the files they load from there are the moved directory's
    // own, or gone ("No such file or directory"), never another's, nor
    // refused as a link.
    void filesLoadFromTheDirectoryRead_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("made a link") << true;
        QTest::newRow("replaced by another") << false;
    }
    void filesLoadFromTheDirectoryRead()
    {
        QFETCH(bool, link);
        const auto sweep = [&](unsigned jobs) {
            std::filesystem::remove_all(root_ + "/x");
            std::filesystem::remove_all(root_ + "/y");
            for (int f = 10; f < 50; ++f) {
                Write("x/a/F" + std::to_string(f) + ".KRZ", 1);
                Write("y/a/F" + std::to_string(f) + ".KRZ", 3);
            }
            SweepSettings settings;
            settings.root = root_;
            settings.jobs = jobs;
            settings.pauseAt = root_ + "/x/a/F30.KRZ";
            settings.pause = [&] {
                QVERIFY(::rename((root_ + "/x/a").c_str(), (root_ + "/x/a.away").c_str()) == 0);
                if (link)
                    QVERIFY(::symlink((root_ + "/x/a.away").c_str(), (root_ + "/x/a").c_str()) == 0);
                else
                    QVERIFY(::rename((root_ + "/y/a").c_str(), (root_ + "/x/a").c_str()) == 0);
            };
            std::vector<std::string> events;
            SweepEngine engine(settings);
            SweepEvent event;
            while (engine.Take(event) == SweepEngine::Taken::event) {
                if (event.kind == SweepEvent::Kind::file && event.PathOf(0).rfind(root_ + "/x/", 0) == 0)
                    events.push_back(event.PathOf(0) + " " +
                                     (event.catalogue ? std::to_string(event.catalogue->OBJCount)
                                                      : event.records.front().failure.message));
                if (event.path == root_) // the workers read ahead up to the pause meanwhile
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return events;
        };
        const std::vector<std::string> one = sweep(1);
        QCOMPARE(one.size(), std::size_t{40});
        for (const std::string& event : one)
            QVERIFY2(event.substr(event.size() - 2) == " 1", event.c_str());
        const std::vector<std::string> eight = sweep(8);
        QCOMPARE(eight.size(), one.size());
        for (std::size_t i = 0; i < eight.size(); ++i)
            QVERIFY2(eight[i] == one[i] ||
                         eight[i] == one[i].substr(0, one[i].size() - 2) + " No such file or directory",
                     eight[i].c_str());
    }

    // A directory read ahead by a worker and moved away before the caller
    // enters it, another made at its name. The caller, looking at it again
    // after each subdirectory, must not take the new one for the old one
    // changed: a file that was in the moved directory all along
    // (zc/s2/OLD2.KRZ) is listed, under one name or the other.
    void directoryMovedBetweenItsReadAndItsEntry()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("the sweep runs in a child process");
#endif
        for (int f = 10; f < 50; ++f)
            Write("c/F" + std::to_string(f) + ".KRZ");
        Write("c/s1/OLD1.KRZ");
        Write("c/s2/OLD2.KRZ");
        const std::optional<std::string> swept = InChild(
            [this] {
                std::atomic<bool> changed{false};
                SweepSettings settings;
                settings.root = root_;
                settings.jobs = 2;
                settings.wanted = [&](const std::string& path, bool, const FileStamp&) {
                    // On the worker, loading c's first file: c has been read.
                    if (path == root_ + "/c/F10.KRZ" && !changed) {
                        ::rename((root_ + "/c").c_str(), (root_ + "/zc").c_str());
                        Write("c/s1/NEW1.KRZ");
                        Write("c/s3/NEW3.KRZ");
                        changed = true;
                    }
                    return true;
                };
                std::vector<std::string> events;
                SweepEngine engine(settings);
                SweepEvent event;
                while (engine.Take(event) == SweepEngine::Taken::event) {
                    events.push_back(std::string(1, "DFE"[static_cast<int>(event.kind)]) + " " +
                                     (event.kind == SweepEvent::Kind::file ? event.PathOf(0) : event.path));
                    for (int i = 0; event.path == root_ && !changed && i < 500; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return Joined(events);
            },
            20);
        QVERIFY2(swept, "the sweep did not end, or failed");
        const bool listed = swept->find("/c/s2/OLD2.KRZ\n") != std::string::npos ||
                            swept->find("/zc/s2/OLD2.KRZ\n") != std::string::npos;
        QVERIFY2(listed, QString::fromStdString(*swept).replace(QString::fromStdString(root_), "").replace("\n", " | ").toUtf8());
    }

    // What the sweep holds ahead of its caller stays near its budget,
    // whatever the number of threads and however deep the files lie. Each
    // file's text here is 1 MiB (a dense file's listing is 2 MiB); the
    // budget is 8 MiB; the caller takes its time over the first event.
    // Wide: a directory's files loaded with its read count as they are
    // made. Deep: the work below a directory more than 24 levels down stays
    // with the thread that read it, within the budget too.
    void memoryStaysNearTheBudget_data()
    {
        QTest::addColumn<QString>("below"); // where the directories of files lie
        QTest::addColumn<int>("directories");
        QTest::addColumn<int>("files");
        QTest::newRow("wide") << "" << 40 << 32;
        QTest::newRow("deep") << QString("l/").repeated(30) << 1 << 600;
    }
    void memoryStaysNearTheBudget()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("a sanitizer's own memory hides what the sweep holds");
#endif
        QFETCH(QString, below);
        QFETCH(int, directories);
        QFETCH(int, files);
        Write("F00.KRZ");
        for (int d = 0; d < directories; ++d) {
            const std::string dir = root_ + "/" + below.toStdString() + "d" + std::to_string(10 + d);
            QDir().mkpath(QString::fromStdString(dir));
            for (int f = 0; f < files; ++f)
                QVERIFY(::link((root_ + "/F00.KRZ").c_str(), (dir + "/F" + std::to_string(1000 + f) + ".KRZ").c_str()) == 0);
        }
        const std::optional<std::string> grown = InChild(
            [this] {
                rusage before {};
                ::getrusage(RUSAGE_SELF, &before);
                SweepSettings settings;
                settings.root = root_;
                settings.jobs = 16;
                settings.budget = std::size_t{8} << 20;
                settings.format = [](const SweptFile&, SweptText& text) { text.text.assign(std::size_t{1} << 20, 'x'); };
                SweepEngine engine(settings);
                SweepEvent event;
                std::size_t files = 0;
                while (engine.Take(event) == SweepEngine::Taken::event)
                    if (event.kind == SweepEvent::Kind::file && files++ == 0)
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                rusage after {};
                ::getrusage(RUSAGE_SELF, &after);
                return std::to_string(files) + " " + std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024);
            },
            60);
        QVERIFY(grown);
        QCOMPARE(QString::fromStdString(*grown).section(' ', 0, 0), QString::number(1 + directories * files));
        const long megabytes = QString::fromStdString(*grown).section(' ', 1, 1).toLong();
        QVERIFY2(megabytes < 8 + 128, qPrintable(QString("the sweep grew by %1 MB").arg(megabytes)));
    }

    // A directory a worker has read ahead, with work still waiting in it,
    // replaced by another of the same name before the sweep comes to it.
    // The look at the parent after the sibling before it drops the old node
    // with its work and reads the new one: the sweep ends, with the new "c"
    // and then "zz", the old one, as on one thread.
    void directoryReplacedAfterItWasReadAhead()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("the sweep runs in a child process");
#endif
        Write("a/A.KRZ");
        Write("b/B.KRZ");
        for (int f = 0; f < 40; ++f) // more than a thread loads at once: work of c waits
            Write("c/F" + std::to_string(10 + f) + ".KRZ");
        const std::optional<std::string> swept = InChild(
            [this] {
                std::atomic<bool> changed{false};
                SweepSettings settings;
                settings.root = root_;
                settings.jobs = 2;
                settings.wanted = [&](const std::string& path, bool, const FileStamp&) {
                    // On the worker, loading c's first file: c has been read.
                    if (path == root_ + "/c/F10.KRZ" && !changed) {
                        ::rename((root_ + "/c").c_str(), (root_ + "/zz").c_str());
                        Write("c/NEW.KRZ");
                        changed = true;
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    }
                    return true;
                };
                std::vector<std::string> events;
                SweepEngine engine(settings);
                SweepEvent event;
                while (engine.Take(event) == SweepEngine::Taken::event) {
                    events.push_back(std::string(1, "DFE"[static_cast<int>(event.kind)]) + " " +
                                     (event.kind == SweepEvent::Kind::file ? event.PathOf(0) : event.path));
                    // The caller stays in b until the worker has read c and c is replaced.
                    for (int i = 0; event.path == root_ + "/b" && !changed && i < 500; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return Joined(events);
            },
            20);
        QVERIFY2(swept, "the sweep did not end, or failed");
        std::vector<std::string> expected{"D " + root_, "D " + root_ + "/a", "F " + root_ + "/a/A.KRZ",
                                          "D " + root_ + "/b", "F " + root_ + "/b/B.KRZ", "D " + root_ + "/c",
                                          "F " + root_ + "/c/NEW.KRZ", "D " + root_ + "/zz"};
        for (int f = 0; f < 40; ++f)
            expected.push_back("F " + root_ + "/zz/F" + std::to_string(10 + f) + ".KRZ");
        QCOMPARE(*swept, Joined(expected));
    }

    // One worker and a caller that does no work: the pieces of work start
    // in walk order, each directory's files before its subdirectories and
    // siblings by name, as the events come.
    void workStartsInWalkOrder()
    {
        for (const char* file : {"c/C.KRZ", "a/z/q/Q.KRZ", "a/A.KRZ", "B/B.KRZ", "b/a/BA.KRZ", "R.KRZ", "a/z/Z.KRZ", "a/y/Y.KRZ"})
            Write(file);
        auto gate = std::make_shared<Gate>();
        SweepSettings settings;
        settings.root = root_;
        settings.callerWorks = false;
        settings.beforeRead = GateHook(gate, [](const std::string&, bool) { return false; });
        std::vector<std::string> events;
        {
            SweepEngine engine(settings);
            SweepEvent event;
            while (engine.Take(event) == SweepEngine::Taken::event)
                if (event.kind == SweepEvent::Kind::directory)
                    events.push_back("D " + event.path);
                else if (event.kind == SweepEvent::Kind::file)
                    events.push_back("F " + event.PathOf(0));
        }
        QCOMPARE(gate->Reads(), events);
        QVERIFY(!gate->onCallerThread);
    }

    // What the sweep holds ahead of its caller goes back as the caller takes
    // it: nothing at the end, and never more than the budget and, per
    // thread, a file's text and what a loader counts late.
    void heldBytesGoBack_data()
    {
        QTest::addColumn<unsigned>("jobs");
        QTest::addColumn<bool>("callerWorks");
        QTest::newRow("one thread") << 1u << true;
        QTest::newRow("eight threads") << 8u << true;
        QTest::newRow("eight workers, the caller waiting") << 8u << false;
    }
    void heldBytesGoBack()
    {
        QFETCH(unsigned, jobs);
        QFETCH(bool, callerWorks);
        for (int d = 0; d < 10; ++d)
            for (int f = 0; f < 40; ++f)
                Write("d" + std::to_string(d) + "/F" + std::to_string(10 + f) + ".KRZ");
        constexpr std::size_t kText = 8 << 10;
        constexpr std::size_t kBudget = 256 << 10;
        SweepSettings settings;
        settings.root = root_;
        settings.jobs = jobs;
        settings.callerWorks = callerWorks;
        settings.budget = kBudget;
        settings.joinFiles = true;
        settings.format = [](const SweptFile&, SweptText& text) { text.text.assign(kText, 'x'); };
        SweepEngine engine(settings);
        SweepEvent event;
        std::size_t files = 0;
        std::size_t most = 0;
        while (engine.Take(event) == SweepEngine::Taken::event) {
            files += event.records.size();
            most = std::max(most, engine.Held().now);
        }
        QCOMPARE(files, std::size_t{400});
        QCOMPARE(engine.Held().now, std::size_t{0});
        const std::size_t margin = (jobs + 1) * ((64 << 10) + kText);
        QVERIFY2(engine.Held().peak <= kBudget + margin, std::to_string(engine.Held().peak).c_str());
        QVERIFY(most <= engine.Held().peak);
        QVERIFY(engine.Held().peak >= kText);
    }

    // A caller that does no work: Take with a deadline comes back by it
    // while every read waits (a drive that does not answer), and no read,
    // load or look is ever made on the caller's thread.
    void callerThatDoesNoWork()
    {
        for (int d = 0; d < 6; ++d)
            for (int f = 0; f < 3; ++f)
                Write("d" + std::to_string(d) + "/s/F" + std::to_string(f) + ".KRZ");
        SweepSettings settings;
        settings.root = root_;
        settings.jobs = 4;
        const Taken expected = SweepAll(settings);
        auto gate = std::make_shared<Gate>();
        gate->Close();
        settings.callerWorks = false;
        settings.beforeRead = GateHook(gate, [](const std::string&, bool) { return true; });
        // A change point at each read: every look after a subdirectory is asked of a worker.
        Taken taken;
        {
            SweepEngine engine(settings);
            SweepEvent event;
            gate->WaitUntilHeld(1);
            QCOMPARE(engine.Take(event, std::chrono::milliseconds(5)), SweepEngine::Taken::later);
            QCOMPARE(engine.Take(event, std::chrono::nanoseconds::zero()), SweepEngine::Taken::later);
            gate->Open();
            for (SweepEngine::Taken got; (got = engine.Take(event, std::chrono::milliseconds(1))) != SweepEngine::Taken::end;) {
                if (got != SweepEngine::Taken::event)
                    continue;
                if (event.kind == SweepEvent::Kind::directory)
                    taken.events.push_back("D " + event.path);
                else if (event.kind == SweepEvent::Kind::file)
                    taken.events.push_back("F " + event.PathOf(0) + " " + std::to_string(event.catalogue->OBJCount));
            }
        }
        QCOMPARE(taken.events, expected.events);
        QVERIFY(!gate->onCallerThread);
    }

    // Destroying the engine (the window's Stop, or its close) while reads
    // are in flight returns at once; no read starts after it, and the
    // workers end after the reads in their hands.
    void destructionWhileReadsAreInFlight()
    {
        for (int d = 0; d < 20; ++d)
            Write("d" + std::to_string(10 + d) + "/F.KRZ");
        auto gate = std::make_shared<Gate>();
        gate->Close();
        SweepSettings settings;
        settings.root = root_;
        settings.jobs = 4;
        settings.callerWorks = false;
        // Each read below the root waits at the gate: every worker has one in its hands.
        settings.beforeRead = GateHook(gate, [this](const std::string& path, bool) { return path != root_; });
        auto engine = std::make_unique<SweepEngine>(settings);
        settings.beforeRead = nullptr; // the engine's copy alone holds the gate
        gate->WaitUntilHeld(4);
        std::atomic<bool> destroyed{false};
        std::thread stop([&] {
            engine.reset();
            destroyed = true;
        });
        QTRY_VERIFY(destroyed.load());
        const std::size_t inFlight = gate->Reads().size();
        gate->Open();
        stop.join();
        QTRY_COMPARE(gate.use_count(), 1L); // every worker has ended
        QCOMPARE(gate->Reads().size(), inFlight);
        QVERIFY(!gate->onCallerThread);
    }

    // A file the caller asks for during a sweep loads on a worker while it
    // goes on taking its events.
    void loadSoonOnAWorker()
    {
        Write("A.KRZ", 3);
        Write("d/B.KRZ");
        auto gate = std::make_shared<Gate>();
        SweepSettings settings;
        settings.root = root_;
        settings.loadFiles = false;
        settings.callerWorks = false;
        settings.jobs = 2;
        settings.beforeRead = GateHook(gate, [](const std::string&, bool) { return false; });
        SweepEngine engine(settings);
        SweepEvent event;
        QCOMPARE(engine.Take(event), SweepEngine::Taken::event);
        QCOMPARE(event.kind, SweepEvent::Kind::directory);
        std::future<std::unique_ptr<KRZFile>> loaded = engine.LoadSoon("A.KRZ", root_ + "/A.KRZ");
        std::future<std::unique_ptr<KRZFile>> missing = engine.LoadSoon("MISSING.KRZ", root_ + "/MISSING.KRZ");
        std::vector<std::string> events;
        for (SweepEngine::Taken got; (got = engine.Take(event, std::chrono::milliseconds(1))) != SweepEngine::Taken::end;)
            if (got == SweepEngine::Taken::event)
                events.push_back(std::string(1, "DFE"[static_cast<int>(event.kind)]));
        QCOMPARE(events, (std::vector<std::string>{"F", "D", "F"}));
        QCOMPARE(loaded.get()->OBJCount, 3);
        QVERIFY_THROWS_EXCEPTION(std::system_error, missing.get());
        QVERIFY(!gate->onCallerThread);
    }
};

QTEST_GUILESS_MAIN(SweepEngineTest)
#include "test_sweep_engine.moc"
