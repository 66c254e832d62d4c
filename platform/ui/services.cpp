// SPDX-License-Identifier: MIT
#include "platform/ui/services.h"

#include "platform/services.h"
#include "platform/ui/fonts.h"
#include "platform/ui/shown_text.h"
#include "platform/ui/window_system.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QString>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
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

// A message box that keeps its size when a compositor maximises it (window_system.h); a dialog
// of fixed size, it has no maximise where the frame is the window manager's. Its caption is the
// program's name on every platform: the box has no title of its own (a screen reader then names
// it by its text), and its window is given the name, which X11 would show by itself but a
// Wayland frame would not.
class Box final : public QMessageBox {
public:
    explicit Box(const QString& text)
        : QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok) {}

    // The window the box belongs to, its transient parent: set as the box shows, since the
    // toolkit clears the transient parent of a window without a parent widget as it creates it.
    QPointer<QWindow> owner;

    // A box of a chain: once confirmed it ends this loop but stays up, and is done no more.
    QEventLoop* held_open = nullptr;
    bool confirmed = false;

    void done(int r) override {
        if (confirmed) return;
        if (held_open == nullptr) {
            QMessageBox::done(r);
            return;
        }
        confirmed = true;
        setResult(r);
        // Its Return belongs to the next box now.
        for (auto* shortcut : findChildren<QShortcut*>()) shortcut->setEnabled(false);
        held_open->quit();
    }

protected:
    // Before the window comes up: the caption, and the size that the box has just fixed.
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        if (QWindow* window = windowHandle()) {
            window->setTitle(QCoreApplication::applicationName());
            if (owner && window->transientParent() != owner) {
                window->setTransientParent(owner);
            }
        }
        // On Wayland the toolkit draws the frame itself, a caption bar that holds the caption
        // beside three buttons: the box is made wide enough for the whole caption there. (Where
        // the frame is the compositor's, X or sway, it alone decides.)
        widen_for_caption();
        fix_size(this, width(), height());
    }

private:
    // The box fixes its own size as it lays itself out, wide enough for its text alone.
    void widen_for_caption() {
        if (!on_wayland()) return;
        QFont bold = font();
        bold.setBold(true);
        const int needed =
            QFontMetrics(bold).horizontalAdvance(QCoreApplication::applicationName()) +
            caption_buttons_px;
        if (width() < needed) setFixedSize(needed, height());
    }

    // The room of the caption bar's buttons and margins in Qt's own Wayland frame, measured on
    // its default frame (three buttons of about 24 pixels, the margins and the caption's
    // padding), with a little to spare.
    static constexpr int caption_buttons_px = 150;

protected:
    bool event(QEvent* e) override {
        const bool r = QMessageBox::event(e);
        if (e->type() == QEvent::LayoutRequest && isVisible()) {
            widen_for_caption();
            fix_size(this, width(), height());
        }
        return r;
    }
    void changeEvent(QEvent* e) override {
        QMessageBox::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange) hold_size(this);
    }
};

// The confirmed box of a chain that stays up until the next box of the chain has come up over it
// (the window beneath then never gets the keyboard between them, which a compositor gives the
// transient parent of a box that closes), and the window to have the keyboard when it goes.
std::unique_ptr<Box> lingering;
QPointer<QWidget> lingering_back;

// Gives the window the keyboard after its box has gone.
void hand_back(const QPointer<QWidget>& back) {
    if (!back || !back->isVisible()) return;
    handed_back = back;
    if (!on_wayland()) {
        back->activateWindow();
        return;
    }
    // On Wayland the activation goes out only after a round trip for its token: until the
    // keyboard is back, so that a box that follows at once comes up after it, not under the
    // window. (X keeps the requests in their order.)
    bring_to_front(back, false);
    wait_until([back] { return !back || back->isActiveWindow(); }, activation_grace_ms());
}

// A modal box with the text and one OK button. The window that had the keyboard (never the
// progress graph, which takes none) gets it back afterwards; in a chain, only as the chain ends.
void show_message_box(const std::string& message) {
    const std::string text = bounded_lines(message, box_lines, box_line_units);
    QPointer<QWidget> back = keyboard_owner();
    if (!back) back = handed_back;
    if (lingering) back = lingering_back;
    auto box = std::make_unique<Box>(QString::fromStdString(text));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    // The box belongs to the window it reports on: a compositor places it over that window and
    // keeps it above it, and gives that window the keyboard when the box closes. Only the
    // window's relation, not a parent widget: the box stays this routine's, whatever becomes of
    // the window meanwhile.
    if (back && back->isVisible()) box->owner = back->windowHandle();
    // Return and Enter confirm the box even while a click has given the window beneath it the
    // keyboard and the compositor turns down the box's request to have it back (the toolkit
    // gives a window under a modal box no key, but application shortcuts still fire).
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* confirm = new QShortcut(QKeySequence(key), box.get());
        confirm->setContext(Qt::ApplicationShortcut);
        QObject::connect(confirm, &QShortcut::activated, box.get(), &QMessageBox::accept);
    }
    if (!platform::msgbox_chained()) {
        close_lingering_box();
        box->exec();
        box.reset();
        hand_back(back);
        return;
    }
    QEventLoop loop;
    box->held_open = &loop;
    // A click on OK closes a message box by itself, not through done: taken to done instead.
    // (Should the box go any other way, the loop ends all the same.)
    if (auto* buttons = box->findChild<QDialogButtonBox*>()) {
        QObject::disconnect(buttons, &QDialogButtonBox::clicked, box.get(), nullptr);
        QObject::connect(buttons, &QDialogButtonBox::clicked, box.get(), &QMessageBox::accept);
    }
    QObject::connect(box.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    box->show();
    if (lingering) {
        // The box before goes once this one has the keyboard.
        Box* shown = box.get();
        wait_until([shown] { return shown->isActiveWindow(); }, activation_grace_ms());
        lingering.reset();
    }
    // Confirmed already while the box before went, its loop would never end.
    if (!box->confirmed && box->isVisible()) loop.exec(QEventLoop::DialogExec);
    box->held_open = nullptr;
    lingering = std::move(box);
    lingering_back = back;
}

// The end of a chain: its last box goes and its window has the keyboard back.
void end_chain() {
    if (!lingering) return;
    const QPointer<QWidget> back = lingering_back;
    lingering.reset();
    hand_back(back);
}

}  // namespace

void close_lingering_box() {
    lingering.reset();
    lingering_back = nullptr;
}

bool keyboard_held_for(const QWidget* window) {
    return lingering && lingering_back == window;
}

namespace {

// Leaves the process at once: no handler, no destructor and no further event runs.
[[noreturn]] void end_at_once() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

const char* default_platform(const char* qpa, const char* wayland_display, const char* display,
                             const char* current_desktop) {
    const auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
    if (set(qpa) || !set(wayland_display) || !set(display) || !set(current_desktop)) {
        return nullptr;
    }
    // A colon-separated list, such as "ubuntu:GNOME" or "KDE".
    const std::string desktops = std::string(":") + current_desktop + ":";
    for (const char* desktop : {":GNOME:", ":KDE:"}) {
        if (desktops.find(desktop) != std::string::npos) return "xcb";
    }
    return nullptr;
}

void prepare_services() {
    if (const char* platform =
            default_platform(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                             std::getenv("DISPLAY"), std::getenv("XDG_CURRENT_DESKTOP"))) {
        setenv("QT_QPA_PLATFORM", platform, 0);
    }
    start_reading_font_config();
}

void install_services() {
    QCoreApplication::setApplicationName(QStringLiteral("ZORVEN"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QApplication::setFont(ui_font());
    load_fonts();
    platform::set_msgbox_backend(show_message_box);
    platform::set_msgbox_chain_end_backend(end_chain);
    platform::set_end_backend(end_at_once);
}

}  // namespace zorven::qt
