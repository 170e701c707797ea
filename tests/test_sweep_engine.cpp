// The sweep engine by itself: the order it hands a tree over in, the same
// events for every number of threads and budget, and what it passes by.
#include "krz_fixture.h"
#include "remove_tree.h"
#include "sweeper/sweep_engine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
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
            taken.events.push_back("F " + event.path + " " +
                                   (event.catalogue ? std::to_string(event.catalogue->OBJCount) : event.reason));
            break;
        case SweepEvent::Kind::error:
            taken.events.push_back("E " + event.path + ": " + event.reason);
            break;
        }
    }
    return taken;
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
                         (file.catalogue ? std::to_string(file.catalogue->OBJCount) : std::string(file.reason)) + '\n';
        };
        // A file removed just before the turn of the one before it fails to load.
        const std::string removed = root_ + "/wide/" + name(40);
        settings.pauseAt = root_ + "/wide/" + name(39);
        settings.pause = [&] { QVERIFY(QFile::remove(QString::fromStdString(removed))); };
        struct Swept {
            std::string text;
            std::vector<std::string> failed;
            std::size_t files = 0, events = 0, objects = 0;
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
                swept.text += event.text;
                if (!event.reason.empty())
                    swept.failed.push_back(event.path + ": " + event.reason);
                swept.files += event.files;
                swept.objects += event.tally.objects;
                ++swept.events;
            }
            return swept;
        };
        const Swept single = sweep(false, 1);
        QCOMPARE(single.files, std::size_t{74});
        QCOMPARE(single.events, single.files);
        QCOMPARE(single.failed, std::vector<std::string>{removed + ": No such file or directory"});
        for (const unsigned jobs : {1u, 8u}) {
            const Swept joined = sweep(true, jobs);
            QCOMPARE(joined.text, single.text);
            QCOMPARE(joined.failed, single.failed);
            QCOMPARE(joined.files, single.files);
            QCOMPARE(joined.objects, single.objects);
            QVERIFY2(joined.events < 10, std::to_string(joined.events).c_str());
        }
    }

    // A file given as the root is an archive or disc image swept as its tree;
    // one that cannot be read as one is an error, not a success.
    void fileAsRoot()
    {
        Write("A.KRZ");
        SweepSettings settings;
        settings.root = root_ + "/A.KRZ";
        const Taken taken = SweepAll(settings);
        QCOMPARE(taken.events.size(), std::size_t{2});
        QCOMPARE(taken.events[0], "D " + settings.root);
        QVERIFY2(taken.events[1].rfind("E " + settings.root + ": ", 0) == 0, taken.events[1].c_str());
        settings.root = root_ + "/missing";
        QVERIFY_THROWS_EXCEPTION(std::system_error, SweepEngine{settings});
    }
};

QTEST_GUILESS_MAIN(SweepEngineTest)
#include "test_sweep_engine.moc"
