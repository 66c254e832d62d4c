// SPDX-License-Identifier: MIT
// Labels: they answer the mouse, lay out their text once per change of caption, size or font
// (sharing the layouts of short captions between labels), paint only when they would show
// something new, and decide their tooltip when it is asked for.

#include "platform/ui/fonts.h"
#include "platform/ui/shown_text.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_peer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>

namespace zorven::ui {

// ---- Label ----------------------------------------------------------------------------------

namespace {

// A caption's start laid out in a label's size and font: the lines that fit (at least one), whether
// the caption goes on beyond them, and their picture in the colour last asked for.
struct ShownText {
    QTextLayout layout;
    QTextLayout last;  // the last shown line with the mark, when the caption goes on
    int lines = 0;
    bool goes_on = false;
    QImage picture;
    QColor colour;
    qreal ratio = 0;

    // Lines as the toolkit's label wraps them (at word boundaries, a word longer than a line
    // anywhere), from the top, as many as fit the height. When more of the caption is left, the
    // last shown line ends in the mark, shortened until it fits.
    ShownText(const QString& start, bool cut, const QFont& font, QSize size) {
        QString t = start;
        t.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(t);
        layout.setFont(font);
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        const QFontMetrics metrics(font);
        const qreal leading = metrics.leading();
        qreal y = 0;
        goes_on = cut;
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(size.width());
            if (lines > 0) y = std::ceil(y + leading);
            const qreal line_height = line.ascent() + line.descent();
            if (lines > 0 && y + line_height > size.height()) {
                goes_on = goes_on || line.textStart() < t.size();
                break;
            }
            line.setPosition(QPointF(0, y));
            y += line_height;
            ++lines;
        }
        layout.endLayout();
        if (!goes_on || lines == 0) return;
        const QTextLine line = layout.lineAt(lines - 1);
        QString rest = t.mid(line.textStart(), line.textLength());
        while (!rest.isEmpty() && (rest.back() == QChar::LineSeparator || rest.back().isSpace())) {
            rest.chop(1);
        }
        last.setText(metrics.elidedText(rest + QChar(qt::more_mark), Qt::ElideRight,
                                        std::max(1, size.width())));
        last.setFont(font);
        last.setCacheEnabled(true);
        last.beginLayout();
        QTextLine only = last.createLine();
        only.setPosition(line.position());
        last.endLayout();
    }

    QTextLine shown_line(int i) const {
        return i == lines - 1 && goes_on ? last.lineAt(0) : layout.lineAt(i);
    }

    // The shown lines on a transparent picture as large as the text they cover (a few pixels
    // beyond the advance, for glyphs that overhang it), within the label's size.
    const QImage& picture_in(const QColor& c, qreal r, QSize size) {
        if (c == colour && r == ratio) return picture;
        colour = c;
        ratio = r;
        qreal right = 0;
        qreal bottom = 0;
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = shown_line(i);
            right = std::max(right, line.naturalTextWidth());
            bottom = line.y() + line.ascent() + line.descent();
        }
        const QSize covered(std::min(size.width(), static_cast<int>(std::ceil(right)) + 4),
                            std::min(size.height(), static_cast<int>(std::ceil(bottom)) + 1));
        if (covered.isEmpty() || right <= 0) {
            picture = QImage();
            return picture;
        }
        picture = QImage(covered * r, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(r);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setPen(c);
        for (int i = 0; i < lines; ++i) shown_line(i).draw(&p, QPointF());
        return picture;
    }
};

// The same start in the same size and font gives the same lines, and the game window's cards
// show the same few captions again and again: the lines of the last short starts laid out are
// kept (a few dozen, each a few kilobytes) and shared by every label that shows one of them.
constexpr qsizetype shared_units = 32;
constexpr std::size_t shared_count = 64;

struct SharedTexts {
    QHash<QString, std::shared_ptr<ShownText>> by_key;
    std::deque<QString> order;  // the oldest first
};

SharedTexts& shared_texts() {
    static SharedTexts* texts = [] {
        auto* t = new SharedTexts;
        // Emptied before the application's fonts go.
        qAddPostRoutine([] {
            shared_texts().by_key.clear();
            shared_texts().order.clear();
        });
        return t;
    }();
    return *texts;
}

// font_key: the font's key, which the label keeps from change to change of its font.
std::shared_ptr<ShownText> shown_text(const QString& start, bool cut, const QFont& font,
                                      const QString& font_key, QSize size) {
    if (start.size() > shared_units) return std::make_shared<ShownText>(start, cut, font, size);
    // The fixed parts first and the start last, so that no two keys run together.
    const QString key = QString::number(size.width()) + QLatin1Char(',') +
                        QString::number(size.height()) + QLatin1String(cut ? ",1," : ",0,") +
                        font_key + QChar(u'\0') + start;
    SharedTexts& shared = shared_texts();
    if (auto found = shared.by_key.constFind(key); found != shared.by_key.constEnd()) {
        return *found;
    }
    auto made = std::make_shared<ShownText>(start, cut, font, size);
    if (shared.order.size() == shared_count) {
        shared.by_key.remove(shared.order.front());
        shared.order.pop_front();
    }
    shared.by_key.insert(key, made);
    shared.order.push_back(key);
    return made;
}

// A caption may be a value of any length from a character data file, and the toolkit's label lays
// out and draws its whole text on every paint. This one keeps the caption whole, shows only as
// much of its start as the label could hold, lays that out once per change of caption, size or
// font, and draws it once into a picture that every paint puts on the screen (again only when the
// colour changes; short starts are shared between labels, see above). A caption that does not fit
// ends its last shown line in a mark that it goes on, and its tooltip shows a bounded start of it.
// A caption or colour set by a handler asks for a repaint only if, once the handler is done, the
// label would show something else than it last painted: the game shows every seat's hand in turn
// during a click and the person's again at its end, which mostly is what the cards showed.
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

    void set_caption(const std::string& caption) {
        if (caption == whole && started_) return;
        whole = caption;
        take_start(false);
    }
    // The text colour of an enabled label; the toolkit's own until one is set. A disabled label
    // keeps the palette's greyed text.
    void set_fore(QColor colour) {
        if (fore_ == colour) return;
        fore_ = colour;
        check_later();
    }
    std::string whole;

protected:
    bool event(QEvent* e) override {
        if (e->type() == check_event()) {
            checking_ = false;
            if (!painted_ || painted_shown_ != shown_ || painted_cut_ != cut_ ||
                painted_colour_ != colour()) {
                update();
            }
            return true;
        }
        if (e->type() == QEvent::ToolTip) {
            lay_out();
            QString tip;
            if (laid_->goes_on) {
                bool cut = false;
                tip = qt::text_start(whole, tooltip_units, cut);
                if (cut) tip += QChar(qt::more_mark);
                // Escaped: a text from a file must never render as markup.
                tip = QStringLiteral("<p style='white-space:pre-wrap'>") + tip.toHtmlEscaped() +
                      QStringLiteral("</p>");
            }
            setToolTip(tip);
        }
        return QLabel::event(e);
    }
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange) {
            font_key_ = font().key();
            take_start(true);
        }
    }
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        take_start(true);
    }
    void paintEvent(QPaintEvent*) override {
        lay_out();
        const QColor c = colour();
        painted_ = true;
        painted_shown_ = shown_;
        painted_cut_ = cut_;
        painted_colour_ = c;
        const QImage& picture = laid_->picture_in(c, devicePixelRatioF(), size());
        QPainter p(this);
        if (!picture.isNull()) p.drawImage(QPointF(), picture);
        // A label that takes the focus (by arrow keys) shows that it has it.
        if (hasFocus()) {
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &p, this);
        }
    }
    // The toolkit's label builds a text document of its caption when it takes the focus (for
    // selecting its text, which this one never offers) and lays it out again with every caption
    // after that: the frame's own handling is all a label needs.
    void focusInEvent(QFocusEvent* e) override {
        QFrame::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QFrame::focusOutEvent(e);
        update();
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
    // What a tooltip shows at most: some twenty lines of a tooltip.
    static constexpr qsizetype tooltip_units = 1000;

    // The colour the text is drawn in. The palette's group follows the state: the disabled group
    // greys the text.
    QColor colour() const {
        return isEnabled() && fore_ ? *fore_ : palette().color(foregroundRole());
    }

    static QEvent::Type check_event() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    // Whether the label shows something else than it last painted is decided when the events
    // posted so far are handled, before the window's next paint.
    void check_later() {
        if (checking_) return;
        checking_ = true;
        QCoreApplication::postEvent(this, new QEvent(check_event()));
    }

    // The start of the caption that could fill the label: no character is narrower than two
    // pixels, and no more lines fit than its height holds. The label's own text (what a screen
    // reader reads) is that start, with the mark when the caption goes on. A new size or font
    // repaints at once; a new caption when the label would show something else (check_later).
    void take_start(bool repaint) {
        const int line_px = std::max(1, fontMetrics().lineSpacing());
        const qsizetype units =
            std::max<qsizetype>(64, (width() / 2 + 2) * (height() / line_px + 2));
        bool cut = false;
        QString start = qt::text_start(whole, units, cut);
        if (started_ && start == shown_ && cut == cut_) {
            dirty_ = true;  // the size or the font changed: laid out again
            if (repaint) update();
            return;
        }
        started_ = true;
        shown_ = start;
        cut_ = cut;
        if (cut) start += QChar(qt::more_mark);
        // The toolkit's label asks for a repaint of its own with every new text; here the label
        // decides that itself.
        const bool held = testAttribute(Qt::WA_UpdatesDisabled);
        setAttribute(Qt::WA_UpdatesDisabled, true);
        setText(start);
        setAttribute(Qt::WA_UpdatesDisabled, held);
        dirty_ = true;
        if (repaint) {
            update();
        } else {
            check_later();
        }
    }

    void lay_out() {
        if (!dirty_ && laid_) return;
        dirty_ = false;
        if (font_key_.isEmpty()) font_key_ = font().key();
        laid_ = shown_text(shown_, cut_, font(), font_key_, size());
    }

    bool pressed_ = false;
    bool started_ = false;
    QString shown_;
    bool cut_ = false;
    bool dirty_ = true;
    std::shared_ptr<ShownText> laid_;
    QString font_key_;
    std::optional<QColor> fore_;
    bool checking_ = false;  // a check is posted
    // What the last paint showed.
    bool painted_ = false;
    QString painted_shown_;
    bool painted_cut_ = false;
    QColor painted_colour_;
};

LabelWidget* label_widget(QWidget* w) {
    return static_cast<LabelWidget*>(w);
}

}  // namespace

Label::Label(Form& form, Rect rect, const std::string& caption) : Control(form, rect) {
    auto* w = new LabelWidget(native(form));
    bind(w);
    w->set_caption(caption);
}

void Label::set_caption(const std::string& caption) {
    if (QWidget* w = widget()) label_widget(w)->set_caption(caption);
}

std::string Label::caption() const {
    const QWidget* w = widget();
    return w ? static_cast<const LabelWidget*>(w)->whole : std::string();
}

// The game sets the colours of every card on every move: a colour that does not change costs
// nothing, the text colour sets no palette at all (the label draws with it), and the background's
// palette is set only when that colour changes.
void Label::set_fore_colour(Colour colour) {
    fore_ = colour;
    if (QWidget* w = widget()) label_widget(w)->set_fore(qcolour(colour));
}

Colour Label::fore_colour() const {
    return fore_;
}

void Label::set_back_colour(Colour colour) {
    const bool same = back_ == colour;
    back_ = colour;
    QWidget* w = widget();
    if (w == nullptr || same) return;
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

}  // namespace zorven::ui
