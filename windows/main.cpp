// krzsweeper: the desktop tool. One browser window at start, showing the
// .KRZ file, directory or image (as a drive) given as PATH, if any; its "Sweeper" button opens
// the one sweep window over the browser's top-left corner; Ctrl+F, or
// --find at start, the find window; the program ends when the last window
// closes. A second start hands its PATH (and --find) to the running
// program, which opens it and comes to the front, unless it is started
// with --new-instance.
//   krzsweeper [--help] [--version] [--new-instance] [--find] [PATH]
#include "browser/form1.h"
#include "platform/path_rules.h"
#include "windows/running_program.h"
#include "windows/toolkit/drives.h"
#include "windows/toolkit/services.h"
#include "windows/toolkit/toolkit_threads.h"
#include "windows/toolkit/toolkit_translations.h"
#include "windows/window_factories.h"
#include "windows/toolkit/window_registry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <QLocale>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

void DescribeArguments(QCommandLineParser& parser)
{
    parser.setApplicationDescription("Lists the objects of K2000 object files (.KRZ) and sweeps drives for them.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption("new-instance", "Start a program of its own even when one is running, rather than "
                                                        "open PATH in the running one's window."));
    parser.addOption(QCommandLineOption("find", "Open the find window, which finds objects and .KRZ files on every "
                                                "catalogued disc (without PATH, it alone)."));
    parser.addPositionalArgument("PATH", "A .KRZ file to show, a directory to open, or a disc image, archive or disk image to open as a drive.", "[PATH]");
}

// --help and --version print and end the program without a window, so they
// are answered before the toolkit looks for a display.
bool AsksForTextOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return false;
        for (const std::string_view option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (argument == option)
                return true;
    }
    return false;
}

// Whether the toolkit has a display to start on. Without one it ends the
// program as it starts, so wrong arguments are told before that.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

// A usage error's text, or nothing. With a display, the toolkit's own
// options are taken out of the arguments first, by the application.
std::optional<QString> UsageError(QCommandLineParser& parser, const QStringList& arguments)
{
    if (!parser.parse(arguments))
        return parser.errorText();
    if (parser.positionalArguments().size() > 1)
        return QString("one PATH at most");
    return std::nullopt;
}

// The argument's bytes as given: the toolkit decodes the command line, and a
// name that is not valid UTF-8 would not come back from the decoded text.
std::string ArgumentBytes(const QString& argument, int argc, char** argv)
{
    for (int i = argc - 1; i >= 1; --i)
        if (QString::fromLocal8Bit(argv[i]) == argument)
            return argv[i];
    return QFile::encodeName(argument).toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    NameProgram(KRZ_VERSION);
    QCommandLineParser parser;
    DescribeArguments(parser);
    if (AsksForTextOnly(argc, argv)) {
        QCoreApplication text(argc, argv);
        parser.process(text); // prints and ends the program
        return 0;
    }
    if (!HasDisplay()) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const auto error = UsageError(parser, arguments)) {
            std::cerr << "krzsweeper: " << error->toStdString() << '\n';
            return 1;
        }
    }

    // The display connection may read on a thread of its own.
    if (!AnyThreadCanBeMade()) {
        std::cerr << "krzsweeper: no thread can be made, and the windows cannot be drawn without one\n";
        return 1;
    }
    QApplication app(argc, argv); // takes the toolkit's own options out of argv
    if (const auto error = UsageError(parser, QApplication::arguments())) {
        std::cerr << "krzsweeper: " << error->toStdString() << '\n';
        return 1;
    }
    const QStringList paths = parser.positionalArguments();
    const StartRequest start{paths.isEmpty() ? std::string() : AbsolutePath(ArgumentBytes(paths.front(), argc, argv)),
                             parser.isSet("find")};
    RunningProgram running(parser.isSet("new-instance") ? QString() : RunningProgram::SocketPath());
    switch (running.HandOverOrListen(start)) {
    case RunningProgram::Outcome::handedOver:
        return 0;
    case RunningProgram::Outcome::unanswered:
        std::cerr << "krzsweeper: the program running already did not answer; this one starts on its own\n";
        break;
    case RunningProgram::Outcome::listening:
    case RunningProgram::Outcome::alone:
        break;
    }

    const ToolkitStart toolkit = StartToolkitThreads();
    if (!toolkit.note.empty())
        std::cerr << toolkit.note << '\n';
    if (!toolkit.windows)
        return 1;
    QApplication::setWindowIcon(QIcon(":/pictures/icon.png"));
    LoadToolkitTranslations(QLocale());

    DesktopServices services;
    Drives drives(services);
    WindowRegistry registry;
    SetWindowFactories(registry, services, drives);
    // What a start asks for: the browser with its path, or (--find alone) the find window alone.
    const auto open = [&registry](const StartRequest& request, bool toFront) {
        if (!request.path.empty() || !request.find) {
            auto* browser = static_cast<Form1*>(toFront ? registry.BringBrowserToFront() : registry.OpenBrowser());
            if (!request.path.empty())
                browser->OpenPath(request.path);
        }
        if (request.find)
            registry.OpenFinder();
    };
    open(start, false);
    running.Opened = [&open](const StartRequest& request) { open(request, true); };
    return app.exec();
}
