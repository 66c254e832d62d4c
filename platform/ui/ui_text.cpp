// SPDX-License-Identifier: MIT
// The text inputs: single-line text boxes and editable combo boxes, and the validator they
// share. Typed or pasted text has the characters Linux input methods give where CP932 has another
// form folded to that form, then an edit is refused whole when it adds a character CP932 cannot
// encode or makes a text grow beyond the byte limit. Text the program sets is kept as given, of any
// length.

#include "platform/cp932.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_peer.h"

#include <QAccessible>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QValidator>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>

namespace zorven::ui {

namespace {

// The longest text a box edits, in UTF-16 units (the widget's own old limit): typing or pasting
// that would make a text grow beyond it is refused as the byte limit refuses.
constexpr qsizetype editable_units = 32767;

// Typed or pasted text: the characters that Linux input methods give where CP932 has another
// form (〜 for ～, − for －, ...) become the CP932 form, which the box then shows and holds.
void fold_typed(QString& input) {
    const std::string typed = ss(input);
    const std::string folded = platform::cp932_fold(typed);
    if (folded != typed) input = qs(folded);
}

// Whether the program itself is setting the text of a box (ProgramSets below marks it).
const char* const setting_property = "zorven_program_sets";
bool program_sets(const QObject* edit) {
    return edit->property(setting_property).toBool();
}

// Marks the text set meanwhile as the program's own, which no check refuses.
class ProgramSets {
public:
    explicit ProgramSets(QObject* edit) : edit_(edit), was_(program_sets(edit)) {
        edit_->setProperty(setting_property, true);
    }
    ~ProgramSets() { edit_->setProperty(setting_property, was_); }
    ProgramSets(const ProgramSets&) = delete;
    ProgramSets& operator=(const ProgramSets&) = delete;

private:
    QObject* edit_;
    bool was_;
};

// A whole text set from outside the program (the accessibility interface's insert, replace and
// delete set the widget's text) is judged by the validator as the widget sets it, but the widget
// reverts only a refused edit of its own: a refused text is put back here to the one before,
// exactly as a refused key leaves it. Returns whether it was put back.
bool refuse_outside_text(QLineEdit& edit, const QString& before) {
    // A user's own edit leaves an undo step, and the widget has judged it already.
    if (program_sets(&edit) || edit.isUndoAvailable() || edit.isRedoAvailable() ||
        edit.hasAcceptableInput()) {
        return false;
    }
    const ProgramSets own(&edit);
    edit.setText(before);
    return true;
}

// Folds the user's typing, then refuses an edit that adds a character CP932 cannot encode or a
// line break, or that makes a text longer than the byte limit, or than editable_units, grow
// further. Comparing with the text before the edit (not only the limit) lets the user shorten a
// text the program set beyond the limit, or one holding such a character.
class Cp932Validator final : public QValidator {
public:
    Cp932Validator(QObject* parent, const QString& before, const int& max_bytes)
        : QValidator(parent), before_(before), max_bytes_(max_bytes) {}

    State validate(QString& input, int&) const override {
        // Text the program sets, or an undo gives back, is kept as given.
        if (!users_edit()) return Acceptable;
        // Beyond editable_units the box could no longer be laid out at every key in time.
        if (input.size() > editable_units && input.size() > before_.size()) return Invalid;
        fold_typed(input);
        const std::string now = ss(input);
        if (!platform::cp932_encodable(now) &&
            unencodable_count(now) > unencodable_count(ss(before_))) {
            return Invalid;
        }
        // A value is one line of the character data file: a pasted line break would split it.
        if (line_breaks(now) > line_breaks(ss(before_))) return Invalid;
        if (max_bytes_ > 0) {
            const std::size_t width = platform::cp932_width(now);
            if (width > static_cast<std::size_t>(max_bytes_) &&
                width > platform::cp932_width(ss(before_))) {
                return Invalid;
            }
        }
        return Acceptable;
    }

private:
    // Every text that comes in from outside is judged: typing, input methods, paste, drag and
    // drop, and a text set through the accessibility interface (dictation, on-screen keyboards,
    // which set the whole text). A text the program sets (program_sets) and an undo step (which
    // leaves a redo step, and gives back a text the box held before) are kept as given: refusing
    // them would leave the box's text unaccepted, and the user's next edit unchecked.
    bool users_edit() const {
        const auto* edit = qobject_cast<const QLineEdit*>(parent());
        return edit == nullptr || (!program_sets(edit) && !edit->isRedoAvailable());
    }

    static std::ptrdiff_t line_breaks(const std::string& utf8) {
        return std::count_if(utf8.begin(), utf8.end(),
                             [](char c) { return c == '\n' || c == '\r'; });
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
};

}  // namespace

// ---- TextBox --------------------------------------------------------------------------------

namespace {

bool screen_reader_assumed = false;

bool screen_reader_running() {
    return screen_reader_assumed || QAccessible::isActive();
}

// A box whose text is longer than this many UTF-16 units is not laid out until it is focused or
// edited (the widget lays out its whole text, about two microseconds a unit, so ten long boxes
// took half a second to load); meanwhile it paints the end of its text as the widget would.
constexpr qsizetype laid_out_units = 2000;

class TextWidget final : public QLineEdit, public detail::Peer {
public:
    explicit TextWidget(QWidget* parent) : QLineEdit(parent) {
        widget = this;
        // The widget's own default cuts texts at 32,767 characters; the box holds any length.
        setMaxLength(std::numeric_limits<int>::max());
        setValidator(new Cp932Validator(this, before, max_bytes));
        connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
            if (!refuse_outside_text(*this, before)) before = t;
        });
    }
    QString before;
    int max_bytes = 0;
    // A value too long to lay out quickly: the whole of it, while the box shows its start.
    std::optional<std::string> whole;

    // The widget lays out only what it shows, and shows nothing in no-echo mode, so a long text
    // is set in that mode and painted here; its text is the whole, for every reader and edit.
    void set_without_layout(const QString& t) {
        if (!deferred_) {
            deferred_ = true;
            setEchoMode(QLineEdit::NoEcho);
        }
        setText(t);
    }
    // The text laid out and shown by the widget itself again.
    void lay_out() {
        if (!deferred_) return;
        deferred_ = false;
        setEchoMode(QLineEdit::Normal);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::FocusIn:
            case QEvent::KeyPress:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::DragEnter:
            case QEvent::Drop:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
                lay_out();
                break;
            default:
                break;
        }
        return QLineEdit::event(e);
    }

    void paintEvent(QPaintEvent* e) override {
        if (!deferred_) {
            QLineEdit::paintEvent(e);
            return;
        }
        // As the widget paints a text it was given: the frame, then the text's end against the
        // right edge, where the cursor after the last character keeps it scrolled.
        QPainter p(this);
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
        const QRect r = style()
                            ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                            .marginsRemoved(textMargins());
        p.setClipRect(r);
        QString tail = text().right(laid_out_units / 2);
        if (!tail.isEmpty() && tail.front().isLowSurrogate()) tail.remove(0, 1);
        const QFontMetrics fm = fontMetrics();
        const int height = std::max(fm.boundingRect(tail).height(), fm.height());
        constexpr int margin = 2;  // the widget's own, left and right
        const QRect line(r.x() + margin, r.y() + (r.height() - height + 1) / 2,
                         r.width() - 2 * margin, height);
        QTextLayout layout(tail, font());
        layout.beginLayout();
        QTextLine l = layout.createLine();
        layout.endLayout();
        const qreal width = l.naturalTextWidth();
        const qreal x = width < line.width() ? line.left() : line.right() - width;
        p.setPen(palette().color(QPalette::Text));
        layout.draw(&p, QPointF(x, line.top() + fm.ascent() - l.ascent()));
    }

private:
    bool deferred_ = false;
};

// The widget lays out its whole text on every change, a microsecond or so a character, so a
// value of megabytes would freeze the window. A value of up to editable_units UTF-16 units (the
// widget's own old limit, so that nothing editable before has become read-only) is shown whole
// and can be edited; a longer one shows its first shown_units, read-only, so that nothing typed
// is ever joined to a rest the player cannot see, and is kept whole.
constexpr qsizetype shown_units = 4096;

void show_value(TextWidget& w, const std::string& text) {
    const ProgramSets own(&w);
    // Enough bytes for more than editable_units units whatever the characters (at most four
    // bytes a unit), so a character cut by this prefix lies beyond what is shown.
    const std::size_t take = std::min<std::size_t>(text.size(), 8 * editable_units);
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(take));
    if (take == text.size() && t.size() <= editable_units) {
        w.whole.reset();
        w.setReadOnly(false);
        w.setToolTip({});
        if (w.text() == t) return;
        // A screen reader reads a box in no-echo mode as an empty password, so while one is
        // running every box is laid out.
        if (t.size() > laid_out_units && !w.hasFocus() && !screen_reader_running()) {
            w.set_without_layout(t);
        } else {
            w.setText(t);  // before the layout comes back, so that only this text is laid out
            w.lay_out();
        }
        return;
    }
    if (w.whole == text) return;
    t.truncate(shown_units);
    if (t.back().isHighSurrogate()) t.chop(1);  // no pair of surrogates split
    w.whole = text;
    w.setText(t);
    w.lay_out();
    w.setCursorPosition(0);
    w.setReadOnly(true);
    w.setToolTip(QStringLiteral("長すぎるため先頭の%1文字だけを表示しています。"
                                "ここでは編集できませんが、値は切られずにそのまま保たれます")
                     .arg(t.size()));
}

}  // namespace

void assume_screen_reader(bool running) {
    screen_reader_assumed = running;
}

TextBox::TextBox(Form& form, Rect rect, const std::string& text) : Control(form, rect) {
    auto* w = new TextWidget(native(form));
    show_value(*w, text);
    bind(w);
}

void TextBox::set_text(const std::string& text) {
    if (auto* w = static_cast<TextWidget*>(widget())) show_value(*w, text);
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

// A combo box completes nothing: the field holds what was typed. QComboBox gives a line edit that
// has no completer a default one, a model proxy and its connections that would be dropped at once,
// and keeps a completer the edit already has; so each edit holds this one, which has no model and
// belongs to the application, while it is handed over, and is then left without.
QCompleter* no_completion() {
    static QPointer<QCompleter> none;
    if (none.isNull()) none = new QCompleter(QCoreApplication::instance());
    return none;
}

class ComboWidget final : public QComboBox, public detail::Peer {
public:
    explicit ComboWidget(QWidget* parent) : QComboBox(parent) {
        widget = this;
        // The combo becomes editable with its own field alone (setEditable would first build a
        // field, a completer and the list's popup of its own); the popup is built when first
        // shown.
        auto* edit = new ComboEdit(this, typing);
        edit->setCompleter(no_completion());
        setLineEdit(edit);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        edit->setValidator(new Cp932Validator(edit, before, no_limit));
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& t) {
            if (!refuse_outside_text(*edit, before)) before = t;
        });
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
};

ComboWidget* combo(QWidget* w) {
    return static_cast<ComboWidget*>(w);
}

}  // namespace

ComboBox::ComboBox(Form& form, Rect rect, const std::string& text) : Control(form, rect) {
    auto* w = new ComboWidget(native(form));
    const ProgramSets own(w->lineEdit());
    w->setEditText(qs(text));
    bind(w);
}

void ComboBox::add_item(const std::string& item) {
    if (QWidget* w = widget()) {
        auto* c = combo(w);
        const ProgramSets own(c->lineEdit());
        const QString keep = c->lineEdit()->text();
        c->addItem(qs(item));
        // Adding the first entry would select it and show its text; the field keeps its own.
        if (c->chosen < 0) c->setEditText(keep);
    }
}

void ComboBox::clear_items() {
    if (QWidget* w = widget()) {
        auto* c = combo(w);
        const ProgramSets own(c->lineEdit());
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
        const ProgramSets own(c->lineEdit());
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
        const ProgramSets own(c->lineEdit());
        if (index < 0 || index >= c->count()) {
            c->chosen = -1;
            return;
        }
        c->setCurrentIndex(index);
        c->chosen = index;
        c->setEditText(c->itemText(index));
    }
}

}  // namespace zorven::ui
