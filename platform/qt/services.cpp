#include "platform/qt/services.h"

#include "platform/qt/fonts.h"
#include "platform/qt/shown_text.h"
#include "platform/services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorven::qt {

namespace {

// The window the last box gave the keyboard back to. The window system may not have made it
// active yet when the next box opens (a computer's move report follows the person's at once),
// and that box must give the keyboard back to the same window.
QPointer<QWidget> handed_back;

// A box lays its text out several times while it opens, some 30 µs a character: a value of a
// character file in a report is shown as the start of each line, so that a box opens in well under
// 100 ms whatever the file holds (the program's own messages are far shorter).
constexpr int box_lines = 12;
constexpr qsizetype box_line_units = 200;

// A modal box with the text and one OK button. No title is passed: the toolkit's default title
// is the application name. The window that was active gets the keyboard back afterwards.
void show_message_box(const std::string& message) {
    const std::string text = bounded_lines(message, box_lines, box_line_units);
    QPointer<QWidget> back = QApplication::activeWindow();
    if (!back) back = handed_back;
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (back && back->isVisible()) {
        back->activateWindow();
        handed_back = back;
    }
}

// Leaves the process at once: no handler, no destructor and no further event runs.
[[noreturn]] void end_at_once() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void install_services() {
    QCoreApplication::setApplicationName(QStringLiteral("ZORVEN"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QApplication::setFont(ui_font());
    load_fonts();
    platform::set_msgbox_backend(show_message_box);
    platform::set_end_backend(end_at_once);
}

}  // namespace zorven::qt
