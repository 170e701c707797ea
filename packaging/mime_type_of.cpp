// Prints the file type that Qt's MIME database gives each FILE, one a line:
// what a Qt file manager or dialog takes the file for. The package check
// asks it; it is not installed.
//   mime_type_of FILE...
#include <QCoreApplication>
#include <QMimeDatabase>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QMimeDatabase database;
    for (int i = 1; i < argc; ++i)
        std::cout << database.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name().toStdString() << '\n';
    return 0;
}
