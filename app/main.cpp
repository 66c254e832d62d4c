// SPDX-License-Identifier: MIT
// The program: the application, the real services behind the seams, and the title window as
// the first and only window. The title's load prepares the game; from there the windows lead
// on by themselves, and the program ends when one of them ends it or no window is left.

#include "windows/program.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The answer written to standard output; 0, or the errno of the write that failed. A closed
// pipe is a write error (EPIPE) like any other, not a signal that ends the program unheard.
int write_answer(const char* text) {
    std::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// --help and --version, the first of them given, answered before the toolkit starts, so that
// neither needs a display. Returns the exit status when one was answered, -1 otherwise; an
// answer that could not be written is said on standard error, with status 1.
int answered_option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (!help && std::strcmp(argv[i], "--version") != 0) continue;
        const std::string answer =
            help ? std::string(usage) : "zorven " + std::string(version) + "\n";
        const int err = write_answer(answer.c_str());
        if (err == 0) return 0;
        std::fprintf(stderr, "zorven: %s: cannot write to standard output: %s\n", argv[i],
                     std::strerror(err));
        return 1;
    }
    return -1;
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
    if (const int status = answered_option(argc, argv); status >= 0) return status;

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
