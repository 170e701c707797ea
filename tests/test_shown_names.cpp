// One hostile name through every writer of krz: a directory named to retitle
// a terminal, a file name holding a line feed and escape sequences, an
// object name holding them, a C1 control written as UTF-8 and as a bare
// byte. Every human-readable output shows them as "?" (the bare byte only
// where the output is a terminal), and JSON keeps every byte.
#include "krz_fixture.h"
#include "krz_process.h"
#include "remove_tree.h"
#include "text/shown_name.h"
#include "text/utf8.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/stat.h>
#include <pty.h>

namespace {

const QByteArray kDirectory = "\x1b]0;TITLE\x07";
const QByteArray kFile = "f\n\x1b[2J\xc2\x9b\x9b.KRZ";
const QByteArray kUnreadable = "u\x1b[31m.KRZ";
const std::string kObject = "\x1b[1mRed\x9b";

// What in `bytes` would act on a terminal or forge a line: a control byte
// but the line ends and tabs of the listing, a C1 control written as UTF-8,
// and for a terminal a bare byte from 0x80 to 0x9F. The progress line's own
// return and clearing are taken out first.
QString ActiveBytes(QByteArray bytes, bool terminal)
{
    bytes.replace("\x1b[K", "");
    QString found;
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = DecodeUtf8(text.substr(i), length);
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool control = length == 1 && byte < 0x80 ? (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F
                             : length > 1              ? c >= 0x80 && c <= 0x9F
                                                       : terminal && byte >= 0x80 && byte <= 0x9F;
        if (control)
            found += QString::asprintf("\\x%02x at %zu; ", byte, i);
        i += length;
    }
    return found;
}

// Runs krz with its stdout on a terminal of its own: what it wrote there.
QByteArray OnTerminal(const QList<QByteArray>& arguments)
{
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return "<no terminal>";
    FILE* err = std::tmpfile();
    const pid_t child = StartKrzBytes(arguments, {}, slave, ::fileno(err));
    ::close(slave);
    QByteArray out;
    char chunk[4096];
    for (;;) { // read as it comes, so that krz never waits on a full terminal
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0)
            break;
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0)
            break; // EIO once krz has closed its side
        out.append(chunk, n);
    }
    FinishKrz(child);
    ::close(master);
    std::fclose(err);
    return out;
}

} // namespace

class ShownNamesTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QByteArray root_, folder_, file_, unreadable_;

private slots:
    void initTestCase()
    {
        root_ = QFile::encodeName(dir_.path());
        folder_ = root_ + "/" + kDirectory;
        QVERIFY(QDir().mkpath(QFile::decodeName(folder_)));
        file_ = folder_ + "/" + kFile;
        fixture::WriteFile(file_.toStdString(), fixture::KrzBytes(fixture::Layout::single_block, {{0x9001, 40, kObject}}));
        unreadable_ = folder_ + "/" + kUnreadable;
        fixture::WriteFile(unreadable_.toStdString(), fixture::KrzBytes(fixture::Layout::single_block, {}));
        QVERIFY(::chmod(unreadable_.constData(), 0) == 0);
        for (const QByteArray& folder : {root_, folder_}) // krz runs as a user of its own
            QVERIFY(::chmod(folder.constData(), 0755) == 0);
    }
    void cleanupTestCase() { RemoveTree(dir_.path()); } // names that are not UTF-8, which QDir cannot remove

    void everyWriterShowsTheNameSafely_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<bool>("lists"); // it writes a listing, besides its messages
        QTest::newRow("krz list") << QList<QByteArray>{"list", file_, unreadable_} << true;
        QTest::newRow("krz sweep") << QList<QByteArray>{"sweep", root_} << true;
        QTest::newRow("krz sweep, its progress line") << QList<QByteArray>{"sweep", "--progress", root_} << true;
        QTest::newRow("krz sweep of a file") << QList<QByteArray>{"sweep", file_} << false;
    }
    void everyWriterShowsTheNameSafely()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(bool, lists);
        KrzSetting setting;
        setting.unprivileged = true; // the unreadable file stays so for root too
        const KrzRun run = RunKrzBytes(arguments, setting);
        QCOMPARE(run.status, 1); // the unreadable file, or a file as a sweep's root
        QVERIFY2(run.err.contains('?'), run.err.constData());
        QCOMPARE(ActiveBytes(run.err, true), QString());
        QCOMPARE(run.out.contains('?'), lists);
        QCOMPARE(ActiveBytes(run.out, false), QString());
        const QByteArray shown = OnTerminal(arguments);
        QCOMPARE(shown.contains('?'), lists);
        QCOMPARE(ActiveBytes(shown, true), QString());
    }

    void jsonKeepsEveryByte()
    {
        const KrzRun run = RunKrzBytes({"sweep", "--json", root_});
        QCOMPARE(ActiveBytes(run.out, true), QString()); // escaped, as JSON writes control characters
        QVERIFY2(run.out.contains(R"(\u001b]0;TITLE\u0007)"), run.out.constData());
        QVERIFY2(run.out.contains(R"(f\n\u001b[2J\u009b)"), run.out.constData());
        QVERIFY2(run.out.contains("file_base64"), run.out.constData()); // the bare 0x9B is no UTF-8
    }

    // The rule itself, on each kind of byte.
    void shownNameRule_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("asText");
        QTest::addColumn<QByteArray>("onTerminal");
        QTest::newRow("plain") << QByteArray("PIANO.KRZ") << QByteArray("PIANO.KRZ") << QByteArray("PIANO.KRZ");
        QTest::newRow("C0 and DEL") << QByteArray("a\nb\r\x1b\x7f") << QByteArray("a?b???") << QByteArray("a?b???");
        QTest::newRow("C1 as UTF-8") << QByteArray("\xc2\x9b[2J") << QByteArray("?[2J") << QByteArray("?[2J");
        QTest::newRow("bare byte 0x9B") << QByteArray("\x9b[2J") << QByteArray("\x9b[2J") << QByteArray("?[2J");
        QTest::newRow("Latin-1 name") << QByteArray("caf\xe9") << QByteArray("caf\xe9") << QByteArray("caf\xe9");
        QTest::newRow("UTF-8 letters") << QByteArray("\xc3\xa9t\xc3\xa9") << QByteArray("\xc3\xa9t\xc3\xa9")
                                       << QByteArray("\xc3\xa9t\xc3\xa9");
    }
    void shownNameRule()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, asText);
        QFETCH(QByteArray, onTerminal);
        const std::string_view bytes(name.constData(), static_cast<std::size_t>(name.size()));
        QCOMPARE(QByteArray::fromStdString(ShownName(bytes)), asText);
        QCOMPARE(QByteArray::fromStdString(ShownName(bytes, ShownFor::terminal)), onTerminal);
    }
};

QTEST_GUILESS_MAIN(ShownNamesTest)
#include "test_shown_names.moc"
