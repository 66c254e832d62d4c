// The simple controls: what every control has (geometry, visibility, enabled state, the
// accessible description), labels that answer the mouse and decide their tooltip when it is asked
// for, push buttons, and the outline shapes and lines drawn beneath the other controls.

#include "platform/qt/fonts.h"
#include "platform/qt/ui.h"
#include "platform/qt/ui_peer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace zorven::ui {

namespace {

// "&" on a button marks a shortcut; doubled it shows as itself.
QString literal_button_text(const std::string& caption) {
    QString t = qs(caption);
    t.replace(QStringLiteral("&"), QStringLiteral("&&"));
    return t;
}

}  // namespace

// ---- Control --------------------------------------------------------------------------------

Control::Control(Form& form, Rect rect) : rect_(rect) {
    form.include(rect);
}

Control::~Control() {
    if (peer_ == nullptr) return;
    peer_->control = nullptr;
    QWidget* w = peer_->widget;
    peer_ = nullptr;
    w->hide();
    if (QCoreApplication::instance() != nullptr) w->deleteLater();
}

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
bool Control::visible() const {
    const QWidget* w = widget();
    return w != nullptr && !w->isHidden();
}
void Control::set_enabled(bool enabled) {
    if (QWidget* w = widget()) w->setEnabled(enabled);
}
bool Control::enabled() const {
    const QWidget* w = widget();
    return w != nullptr && w->isEnabled();
}

QWidget* native(const Control& control) {
    return control.widget();
}

// ---- Label ----------------------------------------------------------------------------------

namespace {

class LabelWidget final : public QLabel, public detail::Peer {
public:
    explicit LabelWidget(QWidget* parent) : QLabel(parent) {
        widget = this;
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMargin(0);
        setIndent(0);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }
    Label* owner() const { return static_cast<Label*>(control); }

protected:
    // A text longer than the label wraps; what still does not fit can be read whole in its
    // tooltip (escaped: a text from a file must never render as markup). Whether the caption is
    // cut takes a full text layout, so it is decided when the tooltip is asked for, with the
    // caption, size and font of that moment, not at every change of the caption.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            const bool cut = heightForWidth(width()) > height();
            setToolTip(cut ? QStringLiteral("<p style='white-space:pre-wrap'>") +
                                 text().toHtmlEscaped() + QStringLiteral("</p>")
                           : QString());
        }
        return QLabel::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() == Qt::LeftButton) pressed_ = true;
        if (owner()) run(owner()->on_mouse_down, e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        if (owner()) run(owner()->on_mouse_move, e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        const bool click =
            e->button() == Qt::LeftButton && pressed_ && rect().contains(e->position().toPoint());
        if (e->button() == Qt::LeftButton) pressed_ = false;
        if (owner()) run(owner()->on_mouse_up, e->position().toPoint());
        if (click && owner()) run(owner()->on_click);
    }

private:
    bool pressed_ = false;
};

}  // namespace

Label::Label(Form& form, Rect rect, const std::string& caption) : Control(form, rect) {
    auto* w = new LabelWidget(native(form));
    w->setText(qs(caption));
    bind(w);
}

void Label::set_caption(const std::string& caption) {
    auto* w = static_cast<QLabel*>(widget());
    if (w == nullptr) return;
    const QString t = qs(caption);
    if (w->text() != t) w->setText(t);  // the tooltip follows when it is asked for
}

std::string Label::caption() const {
    const auto* w = static_cast<QLabel*>(widget());
    return w ? ss(w->text()) : std::string();
}

void Label::set_fore_colour(Colour colour) {
    fore_ = colour;
    QWidget* w = widget();
    if (w == nullptr) return;
    // Active and inactive only: the disabled group keeps the toolkit's greyed text.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, qcolour(colour));
    pal.setColor(QPalette::Inactive, QPalette::WindowText, qcolour(colour));
    w->setPalette(pal);
}

Colour Label::fore_colour() const {
    return fore_;
}

void Label::set_back_colour(Colour colour) {
    back_ = colour;
    QWidget* w = widget();
    if (w == nullptr) return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, qcolour(colour));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

std::optional<Colour> Label::back_colour() const {
    return back_;
}

void Label::set_fixed_pitch(bool fixed) {
    if (QWidget* w = widget()) w->setFont(qt::ui_font(fixed));
}

// ---- Button ---------------------------------------------------------------------------------

namespace {

class ButtonWidget final : public QPushButton, public detail::Peer {
public:
    explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {
        widget = this;
        setAutoDefault(false);
        connect(this, &QPushButton::clicked, this, [this] {
            if (auto* b = static_cast<Button*>(control)) run(b->on_click);
        });
    }

protected:
    // Enter fires a focused button as Space does, in every window (not only in dialogs).
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            e->modifiers() == Qt::NoModifier) {
            e->accept();
            if (!e->isAutoRepeat()) click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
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
        if (w->text() != t) w->setText(t);
    }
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
    void bind_lowest() { lower(); }
};

class ShapeWidget final : public DecorationWidget {
public:
    using DecorationWidget::DecorationWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 0));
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
    QPoint a_, b_;
};

// The rectangle a line covers, one pixel wide where it is vertical or horizontal.
Rect line_rect(int x1, int y1, int x2, int y2) {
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
    const QPoint origin(px(std::min(x1, x2)), px(std::min(y1, y2)));
    auto* w = new LineWidget(native(form), QPoint(px(x1), px(y1)) - origin,
                             QPoint(px(x2), px(y2)) - origin);
    bind(w);
    w->bind_lowest();
}

}  // namespace zorven::ui
