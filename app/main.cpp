// The program: the application, the real services behind the seams, and the title window as
// the first and only window. The title's load prepares the game; from there the windows lead
// on by themselves, and the program ends when one of them ends it or no window is left.

#include "windows/program.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* version = "0.59P";

constexpr const char* usage =
    "Usage: zorven [--help | --version]\n"
    "A small card race for one to three players; its texts are Japanese.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Any other argument is ignored.\n";

// --help and --version, the first of them given, answered before the toolkit starts, so that
// neither needs a display. Returns whether one was answered.
bool answered_option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zorven %s\n", version);
            return true;
        }
    }
    return false;
}

// While the application object is made, the toolkit's messages are held back: when it finds no
// display to open windows on, its fatal message (the list of platform plugins and "Reinstalling
// the application may fix this problem") and the abort that follows are replaced by one line that
// says what is missing and status 1. Otherwise what was held is passed on as it came.
QtMessageHandler toolkit_handler = nullptr;
QStringList held;

void while_starting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(
            "zorven: no display to open a window on; start it in a desktop session, or "
            "without one under xvfb-run (xvfb-run zorven)\n",
            stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    held.append(qFormatLogMessage(type, context, text));
}

}  // namespace

int main(int argc, char** argv) {
    if (answered_option(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;

    // Beyond those two the program reads no command line: the toolkit is given the program's
    // name alone, so no other argument can change what it does.
    int qt_argc = 1;
    char name[] = "zorven";
    char* qt_argv[] = {name, nullptr};
    zorven::prepare_program();
    toolkit_handler = qInstallMessageHandler(while_starting);
    QApplication app(qt_argc, qt_argv);
    qInstallMessageHandler(toolkit_handler);
    for (const QString& line : held) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    zorven::start_program();
    return QApplication::exec();
}
