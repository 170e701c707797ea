// `krz sweep` run as a process on fixture trees: the default directory,
// going on past unreadable files and directories or stopping at the first,
// the output file, line ends, JSON records and the progress line.
#include "krz_fixture.h"
#include "krz_process.h"
#include "remove_tree.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const fixture::Bytes& Small()
{
    static const fixture::Bytes bytes = fixture::KrzBytes(fixture::Layout::single_block, {{0x9001, 40, "p"}});
    return bytes;
}

// The block of Small() with both detail kinds, without its line ends.
const QStringList kSmallBlock = {"\t    1 Objects, File size: 80 bytes, Samples: 36 bytes, Objects: 44 bytes",
                                 "\t    1\tProgram    p", ""};

QByteArray Lines(const QStringList& lines, const char* end = "\r\n")
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + end;
    return bytes;
}

void Chmod(const QString& path, mode_t mode) { QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0); }

} // namespace

Q_DECLARE_METATYPE(KrzSetting)

class KrzSweepTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString root_;

    QString Path(const QString& name) const { return root_ + "/" + name; }
    void Write(const QString& name, const fixture::Bytes& bytes = Small())
    {
        QDir().mkpath(QFileInfo(Path(name)).path());
        fixture::WriteFile(Path(name).toStdString(), bytes);
    }

    // A.KRZ, B.KRZ that no one may read, C.KRZ that is no K2000 file, a
    // directory no one may enter, and sub/E.KRZ.
    void WriteTreeWithErrors()
    {
        Write("A.KRZ");
        Write("B.KRZ");
        Write("C.KRZ", fixture::DamagedBytes(fixture::Damage::not_pram));
        Write("locked/D.KRZ");
        Write("sub/E.KRZ");
        Chmod(Path("B.KRZ"), 0);
        Chmod(Path("locked"), 0);
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        Chmod(dir_->path(), 0755); // open to the unprivileged user
        root_ = dir_->path() + "/tree";
        QDir().mkpath(root_);
    }
    void cleanup()
    {
        if (QFileInfo::exists(Path("locked")))
            Chmod(Path("locked"), 0755); // so that the tree can be removed without root
        RemoveTree(root_);
        dir_.reset();
    }

    void directoryDefaultsToTheCurrentOne()
    {
        Write("A.KRZ");
        Write("x/B.KRZ");
        const KrzRun run = RunKrz({"sweep", "--no-summary", "--no-objects"}, InDirectory(root_));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, Lines({".", "\tA.KRZ", "./x", "\tB.KRZ"}));
    }

    void rootThatCannotBeRead()
    {
        const QString missing = Path("no such dir");
        const KrzRun run = RunKrz({"sweep", missing});
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + missing + ": No such file or directory\n");
        QCOMPARE(run.out, QByteArray());
    }

    void unreadableEntries_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("messages");
        const QStringList head = QStringList{"@"} << "\tA.KRZ" << kSmallBlock << "\tB.KRZ";
        // The file keeps its file line and blank line, the locked
        // directory is named, and the totals count what was read.
        QTest::newRow("going on") << QStringList{}
                                  << (QStringList(head) << "" << "\tC.KRZ" << "\t    Not a K2000 File!" << ""
                                                        << "@/sub" << "\tE.KRZ" << kSmallBlock
                                                        << "Files: 2\tSamples: 72 bytes\tObjects: 2")
                                  << QStringList{"@/B.KRZ", "@/locked"};
        // As the sweep window's report ends: the file line, no totals.
        QTest::newRow("stopping") << QStringList{"--stop-at-error"} << head << QStringList{"@/B.KRZ"};
    }
    void unreadableEntries()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, messages);
        WriteTreeWithErrors();
        KrzSetting setting;
        setting.unprivileged = true;
        for (const QString jobs : {"1", "4"}) {
            const KrzRun run = RunKrz(QStringList{"sweep", "--jobs", jobs} << options << root_, setting);
            QCOMPARE(run.status, 1);
            QCOMPARE(run.out, Lines(lines.replaceInStrings(QRegularExpression("^@"), root_)));
            QString err;
            for (const QString& path : messages)
                err += "krz: " + QString(path).replace("@", root_) + ": Permission denied\n";
            QCOMPARE(QString::fromUtf8(run.err), err);
        }
    }

    void lineEnds()
    {
        Write("A.KRZ");
        const KrzRun run = RunKrz({"sweep", "--lf", root_});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, Lines(QStringList{root_, "\tA.KRZ"} << kSmallBlock << "Files: 1\tSamples: 36 bytes\tObjects: 1", "\n"));
    }

    void jsonRecords()
    {
        Write("A.KRZ");
        Write("B.KRZ");
        Chmod(Path("B.KRZ"), 0);
        Write("sub/DAMAGED.KRZ", fixture::DamagedBytes(fixture::Damage::negative_size));
        const QByteArray odd = QFile::encodeName(root_) + "/sub/\xFF.KRZ";
        fixture::WriteFile(odd.toStdString(), Small());
        KrzSetting setting;
        setting.unprivileged = true;
        const KrzRun run = RunKrz({"sweep", "--json", root_}, setting);
        ::unlink(odd.constData());
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + Path("B.KRZ") + ": Permission denied\n");
        QList<QByteArray> records = run.out.split('\n');
        QCOMPARE(records.takeLast(), QByteArray()); // every record ends its line
        QCOMPARE(records.size(), 4);
        std::vector<QJsonObject> r;
        for (const QByteArray& record : records)
            r.push_back(QJsonDocument::fromJson(record).object());
        QCOMPARE(r[0]["file"].toString(), Path("A.KRZ"));
        QCOMPARE(r[0]["valid"].toBool(), true);
        QCOMPARE(r[0]["damaged"].toBool(true), false);
        QCOMPARE(r[0]["farm_file"].toBool(), true);
        QCOMPARE(r[0]["size_of_file"].toInteger(), 80);
        QCOMPARE(r[0]["size_of_objects"].toInteger(), 44);
        QCOMPARE(r[0]["size_of_samples"].toInteger(), 36);
        QCOMPARE(r[0]["objects"].toArray(),
                 QJsonArray({QJsonObject({{"number", 1}, {"name", "p"}, {"type", "Program"}, {"length", 40}})}));
        QCOMPARE(r[1], QJsonObject({{"file", Path("B.KRZ")}, {"error", "Permission denied"}}));
        QCOMPARE(r[2]["file"].toString(), Path("sub/DAMAGED.KRZ"));
        QCOMPARE(r[2]["damaged"].toBool(), true);
        QCOMPARE(r[2]["objects"].toArray().last().toObject()["name"].toString(), QString("(Invalid Stuff)"));
        QCOMPARE(r[3]["file"].toString(), Path("sub/\uFFFD.KRZ"));
        QCOMPARE(QByteArray::fromBase64(r[3]["file_base64"].toString().toLatin1()), odd);
        QVERIFY(!r[0].contains("file_base64"));
    }

    void outputFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<long>("fileSizeLimit");
        QTest::addColumn<QString>("message");
        QTest::newRow("replaced") << "@LIST.TXT" << false << -1L << "";
        QTest::newRow("a device, written directly") << "/dev/full" << false << -1L << "No space left on device";
        QTest::newRow("a directory that may not be written") << "@ro/LIST.TXT" << true << -1L << "Permission denied";
        QTest::newRow("a full disk") << "@LIST.TXT" << false << 100L << "File too large";
    }
    void outputFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, unprivileged);
        QFETCH(long, fileSizeLimit);
        QFETCH(QString, message);
        Write("A.KRZ");
        target.replace("@", dir_->path() + "/");
        const QString folder = QFileInfo(target).path();
        const bool device = target.startsWith("/dev/");
        if (!device) {
            QDir().mkpath(folder);
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            Chmod(target, 0640);
            Chmod(folder, unprivileged ? 0555 : 0755);
        }
        KrzSetting setting;
        setting.unprivileged = unprivileged;
        setting.fileSizeLimit = fileSizeLimit;
        const KrzRun run = RunKrz({"sweep", "-o", target, root_}, setting);
        QCOMPARE(run.out, QByteArray());
        if (message.isEmpty()) {
            QCOMPARE(run.status, 0);
            QCOMPARE(run.err, QByteArray());
            QFile written(target);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), RunKrz({"sweep", root_}).out);
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, 0640u); // the old file's permissions
        } else {
            QCOMPARE(run.status, 1);
            QCOMPARE(QString::fromUtf8(run.err), "krz: " + target + ": " + message + "\n");
        }
        if (!device) {
            QFile kept(target);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            if (!message.isEmpty())
                QCOMPARE(kept.readAll(), QByteArray("old"));
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"LIST.TXT"}); // no temporary left
            Chmod(folder, 0755);
        }
    }

    // Interrupted while it waits on a stderr that no one reads: the old
    // file stays and the temporary file goes, whatever the signal that ends
    // krz by default; krz then ends by that signal.
    void outputFileInterrupted_data()
    {
        QTest::addColumn<int>("signal");
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR, SIGRTMIN + 1, SIGSEGV, SIGBUS, SIGILL, SIGFPE,
                                 SIGTRAP, SIGSYS})
            QTest::newRow(sigabbrev_np(signal) ? sigabbrev_np(signal) : "SIGRTMIN+1") << signal;
    }
    void outputFileInterrupted()
    {
        QFETCH(int, signal);
        Write("a/0.KRZ");
        Chmod(Path("a/0.KRZ"), 0);
        for (int i = 1; i < 3000; ++i) // more messages than a pipe holds, all for one file's inode
            QVERIFY(::link(QFile::encodeName(Path("a/0.KRZ")).constData(),
                           QFile::encodeName(Path(QString("a/%1.KRZ").arg(i))).constData()) == 0);
        const QString folder = dir_->path() + "/out";
        QDir().mkpath(folder);
        Chmod(folder, 0777);
        const QString target = folder + "/LIST.TXT";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        int pipe[2];
        QVERIFY(::pipe(pipe) == 0);
        FILE* out = std::tmpfile();
        KrzSetting setting;
        setting.unprivileged = true;
        const pid_t child = StartKrz({"sweep", "--jobs", "1", "-o", target, root_}, setting, ::fileno(out), pipe[1]);
        ::close(pipe[1]);
        const auto temporaries = [&] { return QDir(folder).entryList({".LIST.TXT.*"}, QDir::Files | QDir::Hidden); };
        QTRY_COMPARE(temporaries().size(), 1);
        char first = 0;
        QCOMPARE(::read(pipe[0], &first, 1), 1); // the sweep has begun its messages
        ::kill(child, signal);
        QCOMPARE(FinishKrz(child), 128 + signal);
        ::close(pipe[0]);
        std::fclose(out);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(temporaries(), QStringList());
    }

    // A listing that grows past the file size limit ends krz by SIGXFSZ, as
    // the limit means to, and the temporary file is gone first.
    void outputFilePastTheSizeLimit()
    {
        for (int i = 0; i < 200; ++i)
            Write(QString("d%1/F.KRZ").arg(i));
        const QString target = dir_->path() + "/LIST.TXT";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        KrzSetting setting;
        setting.fileSizeLimit = 4096;
        setting.fileSizeSignal = true;
        const KrzRun run = RunKrz({"sweep", "-o", target, root_}, setting);
        QCOMPARE(run.status, 128 + SIGXFSZ);
        QCOMPARE(QString::fromUtf8(run.err), "krz: " + target + ": File too large\n");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir_->path()).entryList({".LIST.TXT.*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Stopped at the first write that fails, not at the end of the walk:
    // the files that no one may read are never reached.
    void stopsAtTheFirstFailedWrite()
    {
        Write("a/A.KRZ");
        Write("b/B.KRZ");
        Chmod(Path("a/A.KRZ"), 0);
        Chmod(Path("b/B.KRZ"), 0);
        KrzSetting setting;
        setting.unprivileged = true;
        setting.stdoutPath = "/dev/full";
        const KrzRun run = RunKrz({"sweep", root_}, setting);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QByteArray("krz: cannot write the listing: No space left on device\n"));
    }

    // Every mode gives the same bytes on one thread and on several.
    void jobsGiveTheSameBytes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("both details") << QStringList{};
        QTest::newRow("no summary") << QStringList{"--no-summary"};
        QTest::newRow("no objects") << QStringList{"--no-objects"};
        QTest::newRow("no details") << QStringList{"--no-summary", "--no-objects"};
        QTest::newRow("json") << QStringList{"--json"};
        QTest::newRow("stopping") << QStringList{"--stop-at-error"};
        QTest::newRow("json, stopping") << QStringList{"--json", "--stop-at-error"};
    }
    void jobsGiveTheSameBytes()
    {
        QFETCH(QStringList, options);
        WriteTreeWithErrors();
        for (int d = 0; d < 40; ++d)
            for (int f = 0; f < d % 4; ++f)
                Write(QString("many/%1/F%2.krz").arg(d).arg(f), f == 2 ? fixture::DamagedBytes(fixture::Damage::size_past_end) : Small());
        Write("zz/late.KRZ");
        Chmod(Path("zz/late.KRZ"), 0);
        KrzSetting setting;
        setting.unprivileged = true;
        const KrzRun one = RunKrz(QStringList{"sweep", "-j", "1"} << options << root_, setting);
        QCOMPARE(one.status, 1);
        for (const QString jobs : {"2", "7"}) {
            const KrzRun many = RunKrz(QStringList{"sweep", "-j", jobs} << options << root_, setting);
            QCOMPARE(many.status, one.status);
            QCOMPARE(many.out, one.out);
            QCOMPARE(many.err, one.err);
        }
    }

    // A directory of more files than the sweep keeps in flight (4,096): the
    // walk waits for room while the workers load.
    void wideDirectory()
    {
        Write("wide/F0000.KRZ");
        const QByteArray first = QFile::encodeName(Path("wide/F0000.KRZ"));
        for (int f = 1; f < 5000; ++f)
            QVERIFY(::link(first.constData(), QFile::encodeName(Path(QString("wide/F%1.KRZ").arg(f, 4, 10, QChar('0')))).constData()) == 0);
        const KrzRun one = RunKrz({"sweep", "-j", "1", root_});
        QCOMPARE(one.status, 0);
        QCOMPARE(one.out.count("\tF"), 5000);
        const KrzRun many = RunKrz({"sweep", "-j", "4", root_});
        QCOMPARE(many.status, 0);
        QCOMPARE(many.out, one.out);
    }

    // Few threads or few descriptors slow the sweep down but change nothing:
    // a thread that cannot be made leaves the work to the threads there are
    // (down to krz's own), and the sweep holds a few descriptors per thread.
    void fewThreadsOrDescriptors_data()
    {
        QTest::addColumn<KrzSetting>("setting");
        KrzSetting noThreads;
        noThreads.unprivileged = true; // the limit binds no root
        noThreads.processLimit = 1;
        QTest::newRow("no thread can be made") << noThreads;
        KrzSetting descriptors;
        descriptors.descriptorLimit = 64;
        QTest::newRow("64 descriptors") << descriptors;
    }
    void fewThreadsOrDescriptors()
    {
        QFETCH(KrzSetting, setting);
        for (int f = 0; f < 240; ++f)
            Write(QString("a/F%1.KRZ").arg(f, 3, 10, QChar('0')));
        for (int d = 0; d < 300; ++d)
            Write(QString("b/%1/G.KRZ").arg(d, 3, 10, QChar('0')));
        const KrzRun one = RunKrz({"sweep", "-j", "1", root_});
        QCOMPARE(one.status, 0);
        QCOMPARE(one.out.count("\tG.KRZ"), 300);
        for (const QString jobs : {"1", "2", "15"}) {
            const KrzRun limited = RunKrz({"sweep", "-j", jobs, root_}, setting);
            QCOMPARE(limited.err, QByteArray());
            QCOMPARE(limited.status, 0);
            QVERIFY(limited.out == one.out);
        }
    }

    // Memory that runs out on a worker ends that file or directory as it
    // does on krz's own thread: with a message, never std::terminate.
    // Dense files (65,536 objects, a 2 MiB listing each) under a 300 MiB
    // address space, on 16 threads.
    void outOfMemoryOnAWorker()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("a sanitizer needs more address space than any limit leaves");
#endif
        Write("D.KRZ", fixture::DenseBytes(262144));
        const QByteArray first = QFile::encodeName(Path("D.KRZ"));
        for (int d = 0; d < 20; ++d) {
            QVERIFY(QDir().mkpath(Path(QString("d%1").arg(d, 2, 10, QChar('0')))));
            for (int f = 0; f < 32; ++f)
                QVERIFY(::link(first.constData(),
                               QFile::encodeName(Path(QString("d%1/F%2.KRZ").arg(d, 2, 10, QChar('0')).arg(f, 2, 10, QChar('0')))).constData()) == 0);
        }
        KrzSetting setting;
        setting.addressSpaceLimit = 300L << 20;
        setting.stdoutPath = "/dev/null";
        const KrzRun swept = RunKrz({"sweep", "-j", "16", root_}, setting);
        QVERIFY2(!swept.err.contains("terminate called"), swept.err.constData());
        QVERIFY2(swept.status == 0 || swept.status == 1, qPrintable(QString::number(swept.status)));
    }

    // A disk image's members load on a few threads of the image's own; when
    // one of them cannot be made, the image is read with those there are,
    // to the same listing.
    void diskImageWithFewThreads_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("none to spare") << 1;
        QTest::newRow("one to spare") << 2;
        QTest::newRow("two to spare") << 3;
    }
    void diskImageWithFewThreads()
    {
        QFETCH(int, threads);
        for (int f = 0; f < 300; ++f) // enough for three helpers
            Write(QString("K/F%1.KRZ").arg(f, 3, 10, QChar('0')));
        const QString image = dir_->path() + "/disk.img";
        QCOMPARE(QProcess::execute("mkfs.fat", {"-C", image, "8192"}), 0);
        QCOMPARE(QProcess::execute("mcopy", {"-s", "-Q", "-i", image, Path("K"), "::/K"}), 0);
        QVERIFY(::chmod(QFile::encodeName(image).constData(), 0644) == 0);
        const KrzRun one = RunKrz({"sweep", "-j", "1", image});
        QCOMPARE(one.status, 0);
        QCOMPARE(one.out.count("\tF"), 300);
        KrzSetting few;
        few.unprivileged = true; // the limit binds no root
        few.processLimit = threads;
        const KrzRun swept = RunKrz({"sweep", "-j", "4", image}, few);
        QCOMPARE(QString::fromUtf8(swept.err), QString());
        QCOMPARE(swept.status, 0);
        QVERIFY(swept.out == one.out);
    }

    // At 32 descriptors the listing is the same for every -j. A worker's
    // table of its own starts as a copy of its maker's, often another
    // worker's with its kept directories, which it closes. The sweep is run
    // a few times: the copies depend on when each worker is made.
    void workersTablesFitTheDescriptorLimit()
    {
        for (int d = 0; d < 200; ++d) {
            Write(QString("1/2/3/4/5/6/7/%1/G.KRZ").arg(d, 3, 10, QChar('0')));
            Write(QString("1/2/3/4/5/6/7/%1/s/H.KRZ").arg(d, 3, 10, QChar('0')));
        }
        const KrzRun one = RunKrz({"sweep", "-j", "1", root_});
        QCOMPARE(one.status, 0);
        KrzSetting descriptors;
        descriptors.descriptorLimit = 32;
        for (const QString jobs : {"4", "15"})
            for (int run = 0; run < 25; ++run) {
                const KrzRun limited = RunKrz({"sweep", "-j", jobs, root_}, descriptors);
                QCOMPARE(QString::fromUtf8(limited.err).section('\n', 0, 0), QString());
                QCOMPARE(limited.status, 0);
                QVERIFY(limited.out == one.out);
            }
    }

    // No path length limits the walk: each directory is opened from its parent.
    void deepTree()
    {
        constexpr int kDepth = 10000;
        int dir = ::open(QFile::encodeName(root_).constData(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kDepth; ++i) {
            QVERIFY(::mkdirat(dir, "d", 0755) == 0);
            const int below = ::openat(dir, "d", O_RDONLY | O_DIRECTORY);
            ::close(dir);
            dir = below;
        }
        const int file = ::openat(dir, "DEEP.KRZ", O_WRONLY | O_CREAT, 0644);
        QVERIFY(::write(file, Small().data(), Small().size()) == static_cast<ssize_t>(Small().size()));
        ::close(file);
        ::close(dir);
        QByteArray deepest = QFile::encodeName(root_);
        for (int i = 0; i < kDepth; ++i)
            deepest += "/d";
        for (const QString jobs : {"1", "4"}) {
            const KrzRun run = RunKrz({"sweep", "--lf", "-j", jobs, root_});
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(run.status, 0);
            QCOMPARE(run.out, deepest + "\n" + Lines(QStringList{"\tDEEP.KRZ"} << kSmallBlock << "Files: 1\tSamples: 36 bytes\tObjects: 1", "\n"));
        }
    }

    // Deeper than the directories a walk keeps open: the levels it closed
    // are opened again on the way back up, for their second subdirectory.
    void directoriesOpenedAgain()
    {
        constexpr int kDepth = 150;
        QByteArray expected;
        QString level = root_;
        for (int i = 0; i <= kDepth; ++i, level += "/d")
            Write(level.mid(root_.size() + 1) + (i ? "/" : "") + "e/E.KRZ");
        for (int i = kDepth; i >= 0; --i)
            expected += QFile::encodeName(root_) + QByteArray("/d").repeated(i) + "/e\r\n\tE.KRZ\r\n";
        const KrzRun run = RunKrz({"sweep", "--no-summary", "--no-objects", root_});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, expected);
    }

    void progressLine()
    {
        Write("A.KRZ");
        Write("sub/B.KRZ");
        const KrzRun quiet = RunKrz({"sweep", "--no-progress", root_});
        const KrzRun shown = RunKrz({"sweep", "--progress", root_});
        QCOMPARE(shown.status, 0);
        QCOMPARE(shown.out, quiet.out);
        QCOMPARE(quiet.err, QByteArray());
        QVERIFY2(shown.err.startsWith("\r1 directories, 0 files, 0 objects: " + QFile::encodeName(root_)),
                 shown.err.constData());
        QVERIFY(shown.err.endsWith("\r\x1b[K")); // cleared at the end
    }
};

QTEST_GUILESS_MAIN(KrzSweepTest)
#include "test_krz_sweep.moc"
