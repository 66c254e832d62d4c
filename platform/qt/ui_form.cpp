#include "platform/qt/ui.h"

#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/qt/fonts.h"
#include "platform/services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLine>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QValidator>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace zorven::ui {

namespace detail {

// Base of every widget behind a wrapper. The wrapper and its widget point at each other; whichever
// goes first unhooks itself from the other, so neither ever calls through a dangling pointer.
struct Peer {
    virtual ~Peer();
    QWidget* widget = nullptr;
    Control* control = nullptr;
    Form* form = nullptr;
};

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

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
std::string ss(const QString& s) {
    return s.toStdString();
}

QColor qcolour(Colour c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// A copy of the handler runs, so the handler may destroy the control that holds it.
void run(const Handler& h) {
    if (!h) return;
    Handler copy = h;
    copy();
}
void run(const MouseHandler& h, QPoint p) {
    if (!h) return;
    MouseHandler copy = h;
    copy(p.x() * twips_per_pixel, p.y() * twips_per_pixel);
}

// "[*]" in a window title is Qt's placeholder for the modified mark; doubled it shows as itself.
QString literal_title(const std::string& caption) {
    QString t = qs(caption);
    t.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return t;
}

// "&" on a button marks a shortcut; doubled it shows as itself.
QString literal_button_text(const std::string& caption) {
    QString t = qs(caption);
    t.replace(QStringLiteral("&"), QStringLiteral("&&"));
    return t;
}

QRect px_rect(const Rect& r) {
    return QRect(px(r.left), px(r.top), px(r.width), px(r.height));
}

void end_if_no_form_left() {
    if (live_form_count == 0) platform::end_program();
}

// Typed or pasted text: the characters that Linux input methods give where CP932 has another
// form (〜 for ～, − for －, ...) become the CP932 form, which the box then shows and holds. Text
// the program sets is kept as given.
void fold_typed(QString& input, bool program_sets) {
    if (program_sets) return;
    const std::string typed = ss(input);
    const std::string folded = platform::cp932_fold(typed);
    if (folded != typed) input = qs(folded);
}

// Marks the text changes the program makes itself, for the time of one call.
class ProgramSets {
public:
    explicit ProgramSets(bool& flag) : flag_(flag) { flag_ = true; }
    ~ProgramSets() { flag_ = false; }
    ProgramSets(const ProgramSets&) = delete;
    ProgramSets& operator=(const ProgramSets&) = delete;

private:
    bool& flag_;
};

// Refuses an edit that adds a character CP932 cannot encode, or that makes a text longer than
// the byte limit grow further. Comparing with the text before the edit (not only the limit) lets
// the user shorten a text the program set beyond the limit, or one holding such a character.
class Cp932Validator final : public QValidator {
public:
    Cp932Validator(QObject* parent, const QString& before, const int& max_bytes,
                   const bool& program_sets)
        : QValidator(parent), before_(before), max_bytes_(max_bytes), program_sets_(program_sets) {}

    State validate(QString& input, int&) const override {
        fold_typed(input, program_sets_);
        const std::string now = ss(input);
        if (!platform::cp932_encodable(now) && users_edit() &&
            unencodable_count(now) > unencodable_count(ss(before_))) {
            return Invalid;
        }
        if (max_bytes_ > 0 && users_edit()) {
            const std::size_t width = platform::cp932_width(now);
            if (width > static_cast<std::size_t>(max_bytes_) &&
                width > platform::cp932_width(ss(before_))) {
                return Invalid;
            }
        }
        return Acceptable;
    }

private:
    // Only the user's own edits are judged. The line edit reverts a refused change only when it
    // is such an edit and the text before it was accepted; a text the program set (which empties
    // the undo history) or an undo step (which leaves a redo step, and gives back a text the box
    // held before) is kept whatever this says, and refusing it would leave the box taking the
    // user's next edit unchecked.
    bool users_edit() const {
        const auto* edit = qobject_cast<const QLineEdit*>(parent());
        return edit == nullptr || (edit->isUndoAvailable() && !edit->isRedoAvailable());
    }

    static int unencodable_count(const std::string& utf8) {
        if (platform::cp932_encodable(utf8)) return 0;
        int n = 0;
        for (const QChar& c : QString::fromStdString(utf8)) {
            if (c.isHighSurrogate()) {
                ++n;  // nothing beyond the basic plane is in CP932
            } else if (!c.isLowSurrogate() && !platform::cp932_encodable(ss(QString(c)))) {
                ++n;
            }
        }
        return n;
    }

    const QString& before_;
    const int& max_bytes_;
    const bool& program_sets_;
};

std::string drive_of(const std::string& dos) {
    if (dos.size() >= 2 && dos[1] == ':') return dos.substr(0, 2);
    return {};
}

// A drive alone stands for that drive's current directory.
std::string expand_drive(const std::string& dos) {
    if (dos.size() != 2 || dos[1] != ':') return dos;
    const std::string cwd = platform::current_dir();
    const std::string d = drive_of(cwd);
    if (!d.empty() && QString::compare(qs(d), qs(dos), Qt::CaseInsensitive) == 0) return cwd;
    return dos + "\\";
}

// Whether the program's paths can name a native entry: off Windows a backslash in a name would
// be read back as a separator, so the path would name another file.
bool nameable(const QString& native_name) {
#ifdef _WIN32
    (void)native_name;
    return true;
#else
    return !native_name.contains(QLatin1Char('\\'));
#endif
}

// The names of a directory's entries of one kind that a list shows, in UTF-8 (names stored in
// Shift-JIS bytes decoded), hidden ones left out, sorted regardless of letter case.
QStringList listed_names(const std::string& dos_dir, bool directories) {
    QStringList names;
    for (const platform::DirEntry& e : platform::list_directory(platform::to_native(dos_dir))) {
        if (e.name.empty() || e.name.front() == '.') continue;
        if (!nameable(qs(e.name))) continue;
        if (directories ? e.directory : e.regular) names << qs(e.name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// The DOS-style form of a readable directory, or nothing.
std::optional<std::string> readable_dir(const std::string& dos) {
    const std::string native = platform::to_native(expand_drive(dos));
    // Looked up as every file is (a directory named in Shift-JIS bytes too); the path itself
    // keeps the names as the program shows them.
    if (native.empty() || !platform::readable_directory(native)) return std::nullopt;
    const QString clean = QDir::cleanPath(QFileInfo(qs(native)).absoluteFilePath());
    std::string out = platform::from_native(ss(clean));
    if (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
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

    FormWidget() : serial(++next_form_serial) { widget = this; }

    void refit() {
        const QSize client(std::max(wanted.width(), extent.width()),
                           std::max(wanted.height(), extent.height()));
        setFixedSize(client);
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
    std::vector<QPointer<QWidget>> focus_order;
    const std::uint64_t serial;

protected:
    bool event(QEvent* e) override {
        const bool r = QWidget::event(e);
        if (e->type() == QEvent::WindowActivate) {
            const bool from_elsewhere = last_active_serial != serial;
            last_active_serial = serial;
            if (from_elsewhere && form != nullptr) run(form->on_activate);
        }
        return r;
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

void Form::show_and_raise() {
    if (peer_ == nullptr) return;
    auto* w = form_widget(peer_);
    const bool first = !w->shown;
    w->shown = true;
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
    // The offscreen platform stacks no windows and warns at every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
    w->activateWindow();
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

// ---- TextBox --------------------------------------------------------------------------------

namespace {

class TextWidget final : public QLineEdit, public detail::Peer {
public:
    explicit TextWidget(QWidget* parent) : QLineEdit(parent) {
        widget = this;
        // The widget's own default cuts texts at 32,767 characters; the box holds any length.
        setMaxLength(std::numeric_limits<int>::max());
        setValidator(new Cp932Validator(this, before, max_bytes, program_sets));
        connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { before = t; });
    }
    QString before;
    int max_bytes = 0;
    bool program_sets = false;
    // A value too long to lay out quickly: the whole of it, while the box shows its start.
    std::optional<std::string> whole;
};

// The widget lays out its whole text on every change, a microsecond or so a character, so a
// value of megabytes would freeze the window. A value of up to editable_units UTF-16 units (the
// widget's own old limit, so that nothing editable before has become read-only) is shown whole
// and can be edited; a longer one shows its first shown_units, read-only, so that nothing typed
// is ever joined to a rest the player cannot see, and is kept whole.
constexpr qsizetype editable_units = 32767;
constexpr qsizetype shown_units = 4096;

void show_value(TextWidget& w, const std::string& text) {
    // Enough bytes for more than editable_units units whatever the characters (at most four
    // bytes a unit), so a character cut by this prefix lies beyond what is shown.
    const std::size_t take = std::min<std::size_t>(text.size(), 8 * editable_units);
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(take));
    if (take == text.size() && t.size() <= editable_units) {
        w.whole.reset();
        w.setReadOnly(false);
        w.setToolTip({});
        if (w.text() != t) w.setText(t);
        return;
    }
    if (w.whole == text) return;
    t.truncate(shown_units);
    if (t.back().isHighSurrogate()) t.chop(1);  // no pair of surrogates split
    w.whole = text;
    w.setText(t);
    w.setCursorPosition(0);
    w.setReadOnly(true);
    w.setToolTip(QStringLiteral("長すぎるため先頭の%1文字だけを表示しています。"
                                "ここでは編集できませんが、値は切られずにそのまま保たれます")
                     .arg(t.size()));
}

}  // namespace

TextBox::TextBox(Form& form, Rect rect, const std::string& text) : Control(form, rect) {
    auto* w = new TextWidget(native(form));
    {
        ProgramSets mark(w->program_sets);
        show_value(*w, text);
    }
    bind(w);
}

void TextBox::set_text(const std::string& text) {
    if (auto* w = static_cast<TextWidget*>(widget())) {
        ProgramSets mark(w->program_sets);
        show_value(*w, text);
    }
}

std::string TextBox::text() const {
    const auto* w = static_cast<TextWidget*>(widget());
    if (w == nullptr) return {};
    return w->whole ? *w->whole : ss(w->text());
}

void TextBox::set_max_bytes(int max_bytes) {
    max_bytes_ = std::max(0, max_bytes);
    if (auto* w = static_cast<TextWidget*>(widget())) w->max_bytes = max_bytes_;
}

// ---- ComboBox -------------------------------------------------------------------------------

namespace {

// The edit field of a combo box. Leaving it or pressing Enter in it makes QComboBox select an
// entry whose text was typed, announced as if chosen; that is typing, not a choice from the
// list, so it is marked here and not passed on.
class ComboEdit final : public QLineEdit {
public:
    ComboEdit(QWidget* parent, bool& typing) : QLineEdit(parent), typing_(typing) {}

protected:
    void focusOutEvent(QFocusEvent* e) override {
        typing_ = true;
        QLineEdit::focusOutEvent(e);
        typing_ = false;
    }
    void keyPressEvent(QKeyEvent* e) override {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter) typing_ = true;
        QLineEdit::keyPressEvent(e);
        if (enter) typing_ = false;
    }

private:
    bool& typing_;
};

class ComboWidget final : public QComboBox, public detail::Peer {
public:
    explicit ComboWidget(QWidget* parent) : QComboBox(parent) {
        widget = this;
        setEditable(true);
        auto* edit = new ComboEdit(this, typing);
        setLineEdit(edit);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        edit->setValidator(new Cp932Validator(edit, before, no_limit, program_sets));
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { before = t; });
        connect(edit, &QLineEdit::textEdited, this, [this] { chosen = -1; });
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (typing) return;
            chosen = index;
            if (auto* c = static_cast<ComboBox*>(control)) run(c->on_choose);
        });
    }
    int chosen = -1;
    bool typing = false;
    QString before;
    const int no_limit = 0;
    bool program_sets = false;
};

ComboWidget* combo(QWidget* w) {
    return static_cast<ComboWidget*>(w);
}

}  // namespace

ComboBox::ComboBox(Form& form, Rect rect, const std::string& text) : Control(form, rect) {
    auto* w = new ComboWidget(native(form));
    {
        ProgramSets mark(w->program_sets);
        w->setEditText(qs(text));
    }
    bind(w);
}

void ComboBox::add_item(const std::string& item) {
    if (QWidget* w = widget()) {
        auto* c = combo(w);
        ProgramSets mark(c->program_sets);
        const QString keep = c->lineEdit()->text();
        c->addItem(qs(item));
        // Adding the first entry would select it and show its text; the field keeps its own.
        if (c->chosen < 0) c->setEditText(keep);
    }
}

void ComboBox::clear_items() {
    if (QWidget* w = widget()) {
        auto* c = combo(w);
        ProgramSets mark(c->program_sets);
        const QString keep = c->lineEdit()->text();
        c->clear();
        c->chosen = -1;
        c->setEditText(keep);
    }
}

int ComboBox::item_count() const {
    return widget() ? combo(widget())->count() : 0;
}

std::string ComboBox::item(int index) const {
    return widget() ? ss(combo(widget())->itemText(index)) : std::string();
}

void ComboBox::set_text(const std::string& text) {
    if (QWidget* w = widget()) {
        auto* c = combo(w);
        ProgramSets mark(c->program_sets);
        const QString t = qs(text);
        const int index = c->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) c->setCurrentIndex(index);
        c->chosen = index;
        c->setEditText(t);
    }
}

std::string ComboBox::text() const {
    return widget() ? ss(combo(widget())->lineEdit()->text()) : std::string();
}

int ComboBox::selected() const {
    return widget() ? combo(widget())->chosen : -1;
}

void ComboBox::set_selected(int index) {
    if (QWidget* w = widget()) {
        auto* c = combo(w);
        if (index < 0 || index >= c->count()) {
            c->chosen = -1;
            return;
        }
        ProgramSets mark(c->program_sets);
        c->setCurrentIndex(index);
        c->chosen = index;
        c->setEditText(c->itemText(index));
    }
}

// ---- DriveList ------------------------------------------------------------------------------

namespace {

class DriveWidget final : public QComboBox, public detail::Peer {
public:
    explicit DriveWidget(QWidget* parent) : QComboBox(parent) {
        widget = this;
#ifdef _WIN32
        for (const QFileInfo& d : QDir::drives()) addItem(d.path().left(2).toUpper());
#else
        addItem(qs(drive_of(platform::from_native("/"))));
#endif
        const int here = findText(qs(drive_of(platform::current_dir())), Qt::MatchFixedString);
        setCurrentIndex(here >= 0 ? here : 0);
        current = currentIndex();
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (index == current) return;
            current = index;
            if (auto* d = static_cast<DriveList*>(control)) run(d->on_change);
        });
    }
    int current = 0;
};

}  // namespace

DriveList::DriveList(Form& form, Rect rect) : Control(form, rect) {
    bind(new DriveWidget(native(form)));
}

std::string DriveList::drive() const {
    const auto* w = static_cast<QComboBox*>(widget());
    return w ? ss(w->currentText()) : std::string();
}

bool DriveList::set_drive(const std::string& drive) {
    auto* w = static_cast<DriveWidget*>(widget());
    if (w == nullptr) return false;
    const int index = w->findText(qs(drive_of(drive)), Qt::MatchFixedString);
    if (index < 0) return false;
    w->setCurrentIndex(index);
    w->current = index;
    return true;
}

// ---- DirList --------------------------------------------------------------------------------

namespace {

class DirWidget final : public QListWidget, public detail::Peer {
public:
    explicit DirWidget(QWidget* parent) : QListWidget(parent) {
        widget = this;
        connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            const std::string to = ss(item->data(Qt::UserRole).toString());
            if (to == path || !open(to)) return;
            if (auto* d = static_cast<DirList*>(control)) run(d->on_change);
        });
    }

    bool open(const std::string& dos) {
        const auto dir = readable_dir(dos);
        if (!dir) return false;
        path = *dir;
        rebuild();
        return true;
    }

    // The path's directories from the drive's root down, each a level deeper, then the
    // subdirectories one level deeper still.
    void rebuild() {
        clear();
        const std::string drive = drive_of(path);
        std::string so_far = drive + "\\";
        add(so_far, 0, QString::fromStdString(so_far));
        int level = 1;
        std::size_t start = so_far.size();
        while (start < path.size()) {
            std::size_t end = path.find('\\', start);
            if (end == std::string::npos) end = path.size();
            const std::string name = path.substr(start, end - start);
            so_far = (so_far.back() == '\\' ? so_far : so_far + "\\") + name;
            add(so_far, level++, qs(name));
            start = end + 1;
        }
        setCurrentRow(count() - 1);
        for (const QString& sub : listed_names(path, true)) {
            const std::string base = path.back() == '\\' ? path : path + "\\";
            add(base + ss(sub), level, sub);
        }
    }

    void add(const std::string& full, int level, const QString& shown) {
        auto* item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + shown, this);
        item->setData(Qt::UserRole, qs(full));
    }

    std::string path;
};

}  // namespace

DirList::DirList(Form& form, Rect rect) : Control(form, rect) {
    auto* w = new DirWidget(native(form));
    if (!w->open(platform::current_dir())) w->open(drive_of(platform::current_dir()) + "\\");
    bind(w);
}

std::string DirList::path() const {
    const auto* w = static_cast<DirWidget*>(widget());
    return w ? w->path : std::string();
}

bool DirList::set_path(const std::string& path) {
    auto* w = static_cast<DirWidget*>(widget());
    return w != nullptr && w->open(path);
}

// ---- FileList -------------------------------------------------------------------------------

namespace {

class FileWidget final : public QListWidget, public detail::Peer {
public:
    explicit FileWidget(QWidget* parent) : QListWidget(parent) {
        widget = this;
        connect(this, &QListWidget::itemClicked, this, [this] { notify(); });
    }

    bool open(const std::string& dos) {
        const auto dir = readable_dir(dos);
        if (!dir) return false;
        path = *dir;
        reload();
        return true;
    }

    void reload() {
        clear();
        QStringList filters;
        for (QString p : qs(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
            if (!p.isEmpty()) filters << p;
        }
        if (filters.isEmpty()) filters << QStringLiteral("*");
        // QDir::match compares regardless of letter case.
        for (const QString& name : listed_names(path, false)) {
            if (QDir::match(filters, name)) addItem(name);
        }
    }

    int selected_row() const {
        const auto items = selectedItems();
        return items.isEmpty() ? -1 : row(items.front());
    }

    void notify() {
        if (auto* f = static_cast<FileList*>(control)) run(f->on_click);
    }

    std::string path;
    std::string pattern = "*.*";

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int before = selected_row();
        QListWidget::keyPressEvent(e);
        if (selected_row() != before) notify();
    }
};

}  // namespace

FileList::FileList(Form& form, Rect rect) : Control(form, rect) {
    auto* w = new FileWidget(native(form));
    if (!w->open(platform::current_dir())) w->open(drive_of(platform::current_dir()) + "\\");
    bind(w);
}

std::string FileList::path() const {
    const auto* w = static_cast<FileWidget*>(widget());
    return w ? w->path : std::string();
}

bool FileList::set_path(const std::string& path) {
    auto* w = static_cast<FileWidget*>(widget());
    return w != nullptr && w->open(path);
}

void FileList::set_pattern(const std::string& pattern) {
    pattern_ = pattern;
    if (auto* w = static_cast<FileWidget*>(widget())) {
        w->pattern = pattern;
        w->reload();
    }
}

int FileList::count() const {
    const auto* w = static_cast<FileWidget*>(widget());
    return w ? w->count() : 0;
}

std::string FileList::item(int index) const {
    const auto* w = static_cast<FileWidget*>(widget());
    const QListWidgetItem* it = w ? w->item(index) : nullptr;
    return it ? ss(it->text()) : std::string();
}

int FileList::selected() const {
    const auto* w = static_cast<FileWidget*>(widget());
    return w ? w->selected_row() : -1;
}

void FileList::set_selected(int index) {
    auto* w = static_cast<FileWidget*>(widget());
    if (w == nullptr) return;
    if (index < 0 || index >= w->count()) {
        w->clearSelection();
        w->setCurrentRow(-1);
        return;
    }
    w->setCurrentRow(index);
}

std::string FileList::file_name() const {
    const int i = selected();
    return i < 0 ? std::string() : item(i);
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
