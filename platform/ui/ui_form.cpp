// SPDX-License-Identifier: MIT
// Forms and their canvas: the top-level window behind a Form, its frame allowance and client
// area, activation (and the forms that take no keyboard), the focus order, keys the controls
// leave, the frame's close, and the lines of the canvas drawn with one painter in the form's
// paint. Also the count of live forms, which ends the program when it drops to zero.

#include "platform/services.h"
#include "platform/ui/services.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_peer.h"
#include "platform/ui/window_system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zorven::ui {

namespace detail {

Peer::~Peer() {
    if (control != nullptr) control->peer_ = nullptr;
    if (form != nullptr) form->peer_ = nullptr;
}

}  // namespace detail

namespace {

int live_form_count = 0;
std::uint64_t next_form_serial = 0;
// The form that was last the active window; activation from a message box back to it is none.
std::uint64_t last_active_serial = 0;
// How long the window system may take to show a window or hand it the keyboard. It answers in
// milliseconds; the bound only keeps a window system that never answers from holding the game.
constexpr int window_system_ms = 1000;

// "[*]" in a window title is Qt's placeholder for the modified mark; doubled it shows as itself.
QString literal_title(const std::string& caption) {
    QString t = qs(caption);
    t.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return t;
}

void end_if_no_form_left() {
    if (live_form_count == 0) platform::end_program();
}

}  // namespace

int px(int twips) {
    return twips >= 0 ? (twips + twips_per_pixel / 2) / twips_per_pixel
                      : -((-twips + twips_per_pixel / 2) / twips_per_pixel);
}

void post(Handler f) {
    QTimer::singleShot(0, QCoreApplication::instance(), [f = std::move(f)] { run(f); });
}

int live_forms() {
    return live_form_count;
}

// ---- Form -----------------------------------------------------------------------------------

namespace {

class FormWidget final : public QWidget, public detail::Peer {
public:
    // A line of the canvas, in client pixels.
    struct Stroke {
        int x1, y1, x2, y2;
        Colour colour;
    };

    FormWidget() : serial(++next_form_serial) {
        widget = this;
        // A frame with a caption, minimise and close; no maximise: the windows keep their size.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
    }

    void refit() {
        const QSize client(std::max(wanted.width(), extent.width()),
                           std::max(wanted.height(), extent.height()));
        qt::fix_size(this, client.width(), client.height());
    }

    void changed() {
        if (!painting) update();
    }

    // The canvas's lines with one painter, in the order they were drawn, after the paint
    // handler. Runs of one colour go to the painter together.
    void draw_strokes() {
        if (strokes.empty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen;
        pen.setWidth(0);  // cosmetic: one device pixel whatever the scale
        std::size_t i = 0;
        while (i < strokes.size()) {
            const Colour colour = strokes[i].colour;
            std::size_t end = i + 1;
            while (end < strokes.size() && strokes[end].colour == colour) ++end;
            pen.setColor(qcolour(colour));
            p.setPen(pen);
            run_lines.clear();
            for (; i < end; ++i) {
                const Stroke& s = strokes[i];
                run_lines.emplace_back(s.x1, s.y1, s.x2, s.y2);
            }
            p.drawLines(run_lines.data(), static_cast<int>(run_lines.size()));
        }
    }

    std::string caption;
    Rect outer;                   // twips, as given
    QSize wanted;                 // client pixels from the outer size less the frame allowance
    QSize extent{0, 0};           // the right and bottom edges of every control, in pixels
    std::vector<Stroke> strokes;  // the canvas: every line drawn since it was last cleared
    std::vector<QLine> run_lines;
    bool shown = false;
    bool painting = false;
    bool takes_keyboard = true;
    std::vector<QPointer<QWidget>> focus_order;
    std::vector<QPointer<QWidget>> arrow_order;
    const std::uint64_t serial;

    // An arrow key moves the focus among the arrow order: true when it did.
    bool move_by_arrow(int key) {
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        if (!forward && key != Qt::Key_Left && key != Qt::Key_Up) return false;
        std::vector<QWidget*> usable;
        for (const auto& c : arrow_order) {
            if (c && c->isVisible() && c->isEnabled()) usable.push_back(c);
        }
        if (usable.empty()) return false;
        const auto n = static_cast<std::ptrdiff_t>(usable.size());
        const auto at = std::find(usable.begin(), usable.end(), focusWidget()) - usable.begin();
        std::ptrdiff_t next = 0;
        if (at == n) {
            next = forward ? 0 : n - 1;
        } else {
            next = (at + (forward ? 1 : n - 1)) % n;
        }
        usable[static_cast<std::size_t>(next)]->setFocus(Qt::OtherFocusReason);
        return true;
    }

protected:
    bool event(QEvent* e) override {
        const bool r = QWidget::event(e);
        if (e->type() == QEvent::WindowActivate) {
            // A click on a window beneath an open message box: the keyboard goes back to the box,
            // so that Return still confirms it.
            const QWidget* box = QApplication::activeModalWidget();
            if (!takes_keyboard || (box != nullptr && box != this)) {
                hand_keyboard_back();
                return r;
            }
            qt::note_keyboard_window(this);
            const bool from_elsewhere = last_active_serial != serial;
            last_active_serial = serial;
            if (from_elsewhere && form != nullptr) run(form->on_activate);
        }
        return r;
    }

    // The window system gave the keyboard to a form that takes none (a compositor activates each
    // new window, a click activates a window): back to the open message box, or else to the form
    // that had it. Asked once the activation has been handled.
    static void hand_keyboard_back() {
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            QWidget* owner = qt::keyboard_owner();
            if (owner != nullptr && owner->isVisible()) qt::bring_to_front(owner, false);
        });
    }

    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange) qt::hold_size(this);
    }

    void paintEvent(QPaintEvent*) override {
        painting = true;
        if (form != nullptr) run(form->on_paint);
        painting = false;
        draw_strokes();
    }

    // Keys reach the form when the focused control has not taken them.
    void keyPressEvent(QKeyEvent* e) override {
        constexpr auto held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        const int key = e->key();
        if ((e->modifiers() & (held | Qt::ShiftModifier)) == 0 && isActiveWindow() &&
            move_by_arrow(key)) {
            e->accept();
            return;
        }
        // Qt numbers the keys without a character from Key_Escape (0x01000000) on.
        const bool character = key >= Qt::Key_Space && key < Qt::Key_Escape;
        if (form == nullptr || !form->on_key || !isActiveWindow() || !character ||
            (e->modifiers() & held) != 0 || e->isAutoRepeat()) {
            QWidget::keyPressEvent(e);
            return;
        }
        e->accept();
        KeyHandler copy = form->on_key;
        copy(static_cast<char32_t>(key));
    }

    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (form != nullptr && form->on_frame_close) {
            run(form->on_frame_close);
        } else {
            hide();
        }
    }
};

FormWidget* form_widget(detail::Peer* p) {
    return static_cast<FormWidget*>(p);
}

}  // namespace

Form::Form(const std::string& caption, Rect outer) {
    auto* w = new FormWidget;
    w->form = this;
    peer_ = w;
    w->caption = caption;
    w->outer = outer;
    w->wanted = QSize(px(outer.width) - frame_width_px, px(outer.height) - frame_height_px);
    w->setWindowTitle(literal_title(caption));
    w->move(px(outer.left), px(outer.top));
    qt::set_place(w, px(outer.left), px(outer.top));
    w->refit();
    ++live_form_count;
}

Form::~Form() {
    if (peer_ != nullptr) {
        auto* w = form_widget(peer_);
        w->form = nullptr;
        peer_ = nullptr;
        w->hide();
        if (QCoreApplication::instance() != nullptr) {
            w->deleteLater();
        } else {
            delete w;
        }
    }
    --live_form_count;
    if (live_form_count == 0 && QCoreApplication::instance() != nullptr) post(end_if_no_form_left);
}

void Form::set_caption(const std::string& caption) {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    if (w->caption == caption) return;
    w->caption = caption;
    w->setWindowTitle(literal_title(caption));
}

std::string Form::caption() const {
    return peer_ ? form_widget(peer_)->caption : std::string();
}

Rect Form::outer() const {
    if (peer_ == nullptr) return {};
    const auto* w = form_widget(peer_);
    return {w->outer.left, w->outer.top, (w->width() + frame_width_px) * twips_per_pixel,
            (w->height() + frame_height_px) * twips_per_pixel};
}

int Form::client_width_px() const {
    return peer_ ? form_widget(peer_)->width() : 0;
}
int Form::client_height_px() const {
    return peer_ ? form_widget(peer_)->height() : 0;
}

void Form::set_outer_size_px(int width, int height) {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    w->wanted = QSize(width - frame_width_px, height - frame_height_px);
    w->refit();
}

void Form::include(const Rect& r) {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    const QRect p = px_rect(r);
    w->extent = w->extent.expandedTo(QSize(p.x() + p.width(), p.y() + p.height()));
    w->refit();
}

void Form::set_focus_order(std::vector<Control*> order) {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    w->focus_order.clear();
    QWidget* previous = nullptr;
    for (Control* c : order) {
        QWidget* cw = c ? c->widget() : nullptr;
        if (cw == nullptr) continue;
        w->focus_order.emplace_back(cw);
        if (previous != nullptr) QWidget::setTabOrder(previous, cw);
        previous = cw;
    }
}

void Form::set_arrow_order(std::vector<Control*> order) {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    w->setProperty(arrow_order_property, !order.empty());
    w->arrow_order.clear();
    for (Control* c : order) {
        QWidget* cw = c ? c->widget() : nullptr;
        if (cw == nullptr) continue;
        cw->setFocusPolicy(Qt::ClickFocus);
        w->arrow_order.emplace_back(cw);
    }
}

void Form::show_and_raise() {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    const bool first = !w->shown;
    w->shown = true;
    // Who has the keyboard before a form that takes none appears, to have it afterwards.
    QPointer<QWidget> owner = w->takes_keyboard ? nullptr : qt::keyboard_owner();
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    if (first) {
        for (const auto& f : w->focus_order) {
            if (f && !f->isHidden() && f->isEnabled() && f->focusPolicy() != Qt::NoFocus) {
                f->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    const auto exposed = [w] {
        return w->windowHandle() != nullptr && w->windowHandle()->isExposed();
    };
    if (w->takes_keyboard) {
        if (first && qt::compositor_takes_places()) {
            qt::wait_until(exposed, window_system_ms);
            qt::take_place(w);
        }
        // Between the boxes of a chain the keyboard goes from box to box: the window they
        // report on has it back once the chain ends. Another window takes it from the chain.
        if (qt::keyboard_held_for(w)) return;
        qt::close_lingering_box();
        qt::bring_to_front(w, true);
        return;
    }
    if (!qt::offscreen()) w->raise();
    if (!first || qt::offscreen()) return;
    // Shown for the first time: what follows (a message box, the main game window raised) must
    // come after the window system has put it up, or it could come up over them.
    qt::wait_until(exposed, window_system_ms);
    qt::take_place(w);
    if (!qt::on_wayland()) return;
    // A Wayland compositor gives every new window the keyboard: once it has, back to its owner,
    // mapped again where the compositor does not hand the keyboard over (a new window comes up
    // on top with the keyboard). A message box is never mapped again: that would end it.
    if (!qt::wait_until([w] { return w->isActiveWindow(); }, window_system_ms / 2)) return;
    if (owner == nullptr || !owner->isVisible()) return;
    // The keyboard is this form's now, whatever the toolkit may still say of the owner.
    qt::request_activation(owner);
    const auto back = [w, owner] {
        return owner == nullptr || (owner->isActiveWindow() && !w->isActiveWindow());
    };
    if (qt::wait_until(back, qt::activation_grace_ms())) return;
    if (owner != nullptr && QApplication::activeModalWidget() != owner) qt::map_again(owner);
    qt::wait_until(back, window_system_ms);
}

void Form::set_takes_keyboard(bool takes) {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    w->takes_keyboard = takes;
    qt::set_takes_keyboard(w, takes);
    w->setAttribute(Qt::WA_ShowWithoutActivating, !takes);
    // On X11 the window manager then never gives it the keyboard, not even for a click. (Qt's
    // Wayland platform has no such hint; the compositor's activation is handed back instead.)
    if (!qt::on_wayland()) w->setWindowFlag(Qt::WindowDoesNotAcceptFocus, !takes);
}

bool Form::is_visible() const {
    return peer_ && form_widget(peer_)->isVisible();
}
bool Form::is_active() const {
    return peer_ && form_widget(peer_)->isActiveWindow();
}

void Form::request_repaint() {
    if (peer_ != nullptr) form_widget(peer_)->update();
}

// The canvas only records; the form's paint draws the record (draw_strokes).
void Canvas::clear() {
    if (form_.peer_ == nullptr) return;
    auto* w = form_widget(form_.peer_);
    w->strokes.clear();
    w->changed();
}

void Canvas::line(int x1, int y1, int x2, int y2, Colour colour) {
    if (form_.peer_ == nullptr) return;
    auto* w = form_widget(form_.peer_);
    w->strokes.push_back({x1, y1, x2, y2, colour});
    w->changed();
}

QWidget* native(const Form& form) {
    return form.peer_ ? form.peer_->widget : nullptr;
}

}  // namespace zorven::ui
