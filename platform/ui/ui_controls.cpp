// SPDX-License-Identifier: MIT
// The simple controls: what every control has (geometry, visibility, enabled state, the
// accessible description), push buttons, and the outline shapes and lines drawn beneath the other
// controls. Labels are in ui_label.cpp.

#include "platform/ui/ui.h"
#include "platform/ui/ui_peer.h"
#include "platform/ui/window_system.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zorven::ui {

namespace {

// "&" on a button marks a shortcut; doubled it shows as itself.
QString literal_button_text(const std::string& caption) {
    // "R&D" is stored as "R&&D"; Button::caption() halves the pairs again, so callers get back the
    // text they gave.
    QString t = qs(caption);
    t.replace(QStringLiteral("&"), QStringLiteral("&&"));
    return t;
}

}  // namespace

// ---- Control --------------------------------------------------------------------------------

Control::Control(Form& form, Rect rect) : rect_(rect) {
    // Runs before the derived constructor makes its widget, so the client area already contains
    // the rectangle when bind() places the widget. Until bind(), peer_ is null and the accessors
    // below fall back to doing nothing, false or nullptr.
    form.include(rect);
}

// The owner link is cut first, so an event that still reaches the widget finds no control and runs
// no handler. Deletion is deferred because this may run inside the widget's own event, when a
// handler destroys its control; hiding makes it vanish at once meanwhile.
Control::~Control() {
    if (peer_ == nullptr) return;
    peer_->control = nullptr;
    QWidget* w = peer_->widget;
    peer_ = nullptr;
    w->hide();
    if (QCoreApplication::instance() != nullptr) w->deleteLater();
}

// Links wrapper and widget both ways. The explicit show() is needed because Qt does not show a
// child added to a window already on screen, and because it clears the hidden flag that visible()
// reads.
void Control::bind(detail::Peer* peer) {
    peer_ = peer;
    peer->control = this;
    peer->widget->setGeometry(px_rect(rect_));
    peer->widget->show();
}

void Control::set_description(const std::string& text) {
    if (QWidget* w = widget()) w->setAccessibleDescription(qs(text));
}

QWidget* Control::widget() const {
    return peer_ ? peer_->widget : nullptr;
}

void Control::set_visible(bool visible) {
    if (QWidget* w = widget()) w->setVisible(visible);
}
// Asks for the control's own flag, not isVisible(), so a control on a form not yet shown still
// counts as visible.
bool Control::visible() const {
    const QWidget* w = widget();
    return w != nullptr && !w->isHidden();
}
void Control::set_enabled(bool enabled) {
    if (QWidget* w = widget()) w->setEnabled(enabled);
}
// Qt also answers false here while a parent widget is disabled.
bool Control::enabled() const {
    const QWidget* w = widget();
    return w != nullptr && w->isEnabled();
}

QWidget* native(const Control& control) {
    return control.widget();
}

// ---- Button ---------------------------------------------------------------------------------

namespace {

class ButtonWidget final : public QPushButton, public detail::Peer {
public:
    explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {
        widget = this;
        setAutoDefault(false);
        // Mouse release, Space and click() all arrive here. A click whose press already ran the
        // handler is swallowed once.
        connect(this, &QPushButton::clicked, this, [this] {
            if (fired_at_press) {
                fired_at_press = false;
                return;
            }
            if (auto* b = static_cast<Button*>(control)) run(b->on_click);
        });
    }

    bool fires_on_press = false;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The base class goes first, since it sets the down state that isDown() tests below.
        QPushButton::mousePressEvent(e);
        if (!fires_on_press || e->button() != Qt::LeftButton || !qt::on_wayland() || !isDown()) {
            return;
        }
        // The release that follows is then no second click.
        fired_at_press = true;
        // The flag is set before this call because a handler that runs an event loop may receive
        // the release before it returns.
        if (auto* b = static_cast<Button*>(control)) run(b->on_click);
    }
    // The base class emits clicked() from within its release handling, so the flag must outlast
    // that call. Clearing it afterwards covers a release away from the button, which emits no
    // click and would otherwise cost the next one.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPushButton::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton) fired_at_press = false;
    }

    // Enter fires a focused button as Space does, in every window (not only in dialogs).
    void keyPressEvent(QKeyEvent* e) override {
        // In a window whose arrow keys walk its controls, the arrows are the window's.
        const int k = e->key();
        if ((k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) &&
            window()->property(arrow_order_property).toBool()) {
            // Ignoring the event passes it up to the parent; the base class would move the focus
            // itself.
            e->ignore();
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            e->modifiers() == Qt::NoModifier) {
            e->accept();
            // Repeats are accepted but do nothing, so holding Enter fires once.
            if (!e->isAutoRepeat()) click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }

private:
    // True from a press that ran the handler until its release.
    bool fired_at_press = false;
};

}  // namespace

Button::Button(Form& form, Rect rect, const std::string& caption) : Control(form, rect) {
    auto* w = new ButtonWidget(native(form));
    w->setText(literal_button_text(caption));
    bind(w);
}

void Button::set_caption(const std::string& caption) {
    if (auto* w = static_cast<QPushButton*>(widget())) {
        const QString t = literal_button_text(caption);
        // Both sides are in the doubled form, so a caption with "&" compares correctly.
        if (w->text() != t) w->setText(t);
    }
}

void Button::set_fires_on_press(bool on_press) {
    if (auto* w = static_cast<ButtonWidget*>(widget())) w->fires_on_press = on_press;
}

std::string Button::caption() const {
    const auto* w = static_cast<QPushButton*>(widget());
    if (w == nullptr) return {};
    QString t = w->text();
    t.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return ss(t);
}

// ---- Shape and Line -------------------------------------------------------------------------

namespace {

// Decorations lie beneath the other controls and let the mouse through to them.
class DecorationWidget : public QWidget, public detail::Peer {
public:
    explicit DecorationWidget(QWidget* parent) : QWidget(parent) {
        widget = this;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // Goes below every sibling present, so a later decoration lies beneath an earlier one.
    void bind_lowest() { lower(); }
};

class ShapeWidget final : public DecorationWidget {
public:
    using DecorationWidget::DecorationWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 0));
        // An outline drawn with a one-pixel pen covers one pixel more than its size each way: in a
        // widget 100 wide, a width of 99 puts the right edge on column 99, the last visible one.
        p.drawRect(0, 0, width() - 1, height() - 1);
    }
};

class LineWidget final : public DecorationWidget {
public:
    LineWidget(QWidget* parent, QPoint a, QPoint b) : DecorationWidget(parent), a_(a), b_(b) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 0));
        p.drawLine(a_, b_);
    }

private:
    // End points in pixels relative to the widget's own top-left corner.
    QPoint a_, b_;
};

// The rectangle a line covers, one pixel wide where it is vertical or horizontal.
Rect line_rect(int x1, int y1, int x2, int y2) {
    // In twips. A vertical line from (300, 150) to (300, 750) gives a width of 15 and a height of
    // 615, that is 1 by 41 pixels; without the added pixel its width would be zero and nothing
    // would show.
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + twips_per_pixel,
            std::abs(y2 - y1) + twips_per_pixel};
}

}  // namespace

Shape::Shape(Form& form, Rect rect) : Control(form, rect) {
    auto* w = new ShapeWidget(native(form));
    bind(w);
    w->bind_lowest();
}

Line::Line(Form& form, int x1, int y1, int x2, int y2) : Control(form, line_rect(x1, y1, x2, y2)) {
    // Subtracting the shared corner keeps the slant: (750, 150) to (300, 450) has its origin at
    // pixel (20, 10), so the line runs from (30, 0) to (0, 20) inside the widget.
    const QPoint origin(px(std::min(x1, x2)), px(std::min(y1, y2)));
    auto* w = new LineWidget(native(form), QPoint(px(x1), px(y1)) - origin,
                             QPoint(px(x2), px(y2)) - origin);
    bind(w);
    w->bind_lowest();
}

}  // namespace zorven::ui
