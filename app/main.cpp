// The program: the application, the real services behind the seams, and the title window as
// the first and only window. The title's load prepares the game; from there the windows lead
// on by themselves, and the program ends when one of them ends it or no window is left.

#include "windows/program.h"

#include <QApplication>

int main(int, char**) {
    // The program reads no command line: the toolkit is given the program's name alone, so no
    // argument can change what it does.
    int argc = 1;
    char name[] = "zorven";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    zorven::start_program();
    return QApplication::exec();
}
