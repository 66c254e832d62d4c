// SPDX-License-Identifier: MIT
#pragma once
// The toolkit facade: top-level windows (forms) and the controls on them, as thin wrappers over
// Qt Widgets that give the windows the program's conventions. No Qt header is included here, so
// windows/ builds on this alone.
//
// Units. Every geometry given to a constructor is in twips, as the form catalogue lays it out:
// 15 twips are one logical pixel. Mouse positions reach handlers in twips too, relative to the
// control's top-left corner. Drawing on a form (Canvas) is in client pixels.
//
// Frame allowance. A form's catalogue Width and Height are its outer size, frame and caption bar
// included. The facade takes a fixed allowance of frame_width_px x frame_height_px for them
// (a 4-pixel border all round and an 18-pixel caption bar), so the client area is the outer size
// less the allowance; when a control's rectangle would reach beyond that client area, the client
// area grows to contain it, so that no control is ever clipped. The real frame is the window
// system's; the outer top-left corner is placed at Left/Top as far as the window system allows.
//
// Lifetime. A Form is created before its controls and destroyed after them (declare it first in
// a window's struct). Destroying a Form hides the window at once and frees the Qt widgets when
// control returns to the event loop, so a handler may destroy the very window whose control it
// runs for; it must not touch that window's controls afterwards. A handler stored in a control
// is copied before it runs, so destroying the control during the call is safe.
//
// Handlers are plain std::function members; an empty one means the event is not handled.
//
// The facade is five units, one section each below: forms and their canvas (ui_form.cpp), the
// simple controls (ui_controls.cpp, the label in ui_label.cpp), the text inputs (ui_text.cpp) and
// the file picker's lists (ui_files.cpp); ui_peer.h is the private part they share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zorven {
// A colour 0x00RRGGBB, the same type as the game state's.
using Colour = std::uint32_t;
}  // namespace zorven

namespace zorven::ui {

inline constexpr int twips_per_pixel = 15;
inline constexpr int frame_width_px = 8;
inline constexpr int frame_height_px = 26;

// A rectangle in twips: Left, Top, Width, Height as the catalogue gives them.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Twips to logical pixels, rounded to the nearest pixel.
int px(int twips);

using Handler = std::function<void()>;
// Mouse handlers receive the position in twips relative to the control's top-left corner.
using MouseHandler = std::function<void(int x, int y)>;
// Key handlers receive the character on the key (see Form::on_key).
using KeyHandler = std::function<void(char32_t key)>;

class Form;
class Control;

namespace detail {
// The Qt side of a wrapper; it calls back through its owner while the wrapper lives.
struct Peer;
}  // namespace detail

// ==== Forms and their canvas (ui_form.cpp) =======================================================

// Drawing on a form's client area in client pixels (origin top left). The picture persists: it
// is drawn over the form's background whenever the form is repainted, and stays until cleared.
// Drawing may happen at any time, inside or outside a paint handler; the form repaints itself.
// The canvas records the lines; the form's paint draws them all, in order, with one painter
// after the paint handler has run (so a handler that clears and draws again keeps the record as
// long as one picture).
class Canvas {
public:
    // Clears the whole client area to the form's background.
    void clear();
    // A one-pixel solid straight line from (x1, y1) to (x2, y2) in colour 0xRRGGBB. Parts
    // outside the client area are clipped by the window's edges.
    void line(int x1, int y1, int x2, int y2, Colour colour);

private:
    friend class Form;
    explicit Canvas(Form& form) : form_(form) {}
    Form& form_;
};

// A top-level window. The conventions unit (windows/forms) creates and destroys forms, runs the
// load handler and opens them; windows set the handlers and read and write the controls.
class Form {
public:
    Form(const std::string& caption, Rect outer);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // The caption exactly as given; the toolkit adds nothing.
    void set_caption(const std::string& caption);
    std::string caption() const;

    // Outer geometry in twips: the position as given, the size as the client area plus the
    // frame allowance (grown where a control needed it).
    Rect outer() const;
    // Client area size in logical pixels.
    int client_width_px() const;
    int client_height_px() const;
    // Sets the outer size in pixels (the client area is this less the frame allowance, grown
    // to contain every control).
    void set_outer_size_px(int width, int height);

    // The focus order: when the form is first shown, the first of these that can take the
    // focus (visible and enabled) has it; Tab moves through them in this order.
    void set_focus_order(std::vector<Control*> order);

    // The controls that the arrow keys move the focus among (Right and Down to the next, Left
    // and Up to the previous, round), in this order: each takes the focus by the arrows and by a
    // click, never by Tab, so the focus order above is unchanged. A screen reader then reads
    // the focused one, its caption and its description.
    void set_arrow_order(std::vector<Control*> order);

    // Shows the form non-modally and brings it to the front as the active window (a form that
    // takes no keyboard: to the front only). The first call also places the focus by the focus
    // order. Where the window system allows it, it has done so on return: a message box or
    // window opened next comes up over this one.
    void show_and_raise();
    // A form that takes no keyboard (a picture beside the window the player types into) is
    // shown and raised without becoming the active window; when the window system gives it
    // the keyboard all the same, the keyboard goes back at once to the open message box or the
    // form that had it. Set before the first show.
    void set_takes_keyboard(bool takes);
    bool is_visible() const;
    bool is_active() const;

    // Drawing surface of the client area, and a request to repaint it soon.
    Canvas& canvas() { return canvas_; }
    void request_repaint();

    // Run by the conventions unit after creating the form and before its first show.
    Handler on_load;
    // Each time the form becomes the active window coming from another form of the program,
    // and right after it is first shown. Returning from a message box or from another
    // application is not an activation.
    Handler on_activate;
    // Each time the client area is redrawn (first show, uncovering, restoring, request_repaint).
    // The handler may draw on the canvas; the picture is put on screen after it returns.
    Handler on_paint;
    // The user closed the window with its frame. The conventions unit sets this to destroy the
    // form; without it the window is only hidden.
    Handler on_frame_close;
    // A key pressed while the form is the active window that the focused control did not take
    // (a focused button keeps Enter and Space, a text box the keys it types). The handler gets
    // the character on the key, the same from the main row and the keypad ('1'; a letter in
    // upper case). Keys held with Ctrl, Alt or Meta, keys without a character and the repeats
    // of a held key do not come here.
    KeyHandler on_key;

private:
    friend class Control;
    friend class Canvas;
    friend struct detail::Peer;
    friend QWidget* native(const Form& form);
    // Grows the client area where a control's rectangle would reach beyond it.
    void include(const Rect& r);
    detail::Peer* peer_ = nullptr;
    Canvas canvas_{*this};
};

// The Qt widget under a form, for tests that drive it with QTest.
QWidget* native(const Form& form);

// Runs a function once the current event has been handled (from the event loop).
void post(Handler f);

// The number of forms alive. When it drops to zero and stays there until the event loop runs
// again, the program ends (platform::end_program).
int live_forms();

// ==== Simple controls: label, button, shape, line (ui_controls.cpp, ui_label.cpp) ===============

// What every control has: visibility, enabled state, geometry.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void set_visible(bool visible);
    bool visible() const;
    // A disabled control takes no input; a disabled label draws greyed.
    void set_enabled(bool enabled);
    bool enabled() const;
    // The geometry in twips as given at construction.
    Rect geometry() const { return rect_; }
    // What a screen reader reads after the control's name (its caption or text), such as how to
    // use it; the name itself is unchanged.
    void set_description(const std::string& text);

protected:
    Control(Form& form, Rect rect);
    // Binds the Qt widget made by the derived constructor (a child of the form's client area).
    void bind(detail::Peer* peer);
    QWidget* widget() const;
    Rect rect_;

private:
    friend class Form;
    friend QWidget* native(const Control& control);
    friend struct detail::Peer;
    detail::Peer* peer_ = nullptr;
};

// Static text on the window background; answers the mouse when handlers are set. Text is always
// plain (no markup), left and top aligned, wrapped at the control's width. A caption of any length
// is kept whole (caption() gives it back); the label shows the lines that fit, the last ending in
// "…" when the caption goes on beyond them, and its tooltip a bounded start of it.
class Label : public Control {
public:
    Label(Form& form, Rect rect, const std::string& caption);

    void set_caption(const std::string& caption);
    std::string caption() const;
    void set_fore_colour(Colour colour);
    Colour fore_colour() const;
    // A background colour makes the label opaque; until one is set it is transparent.
    void set_back_colour(Colour colour);
    std::optional<Colour> back_colour() const;
    // Draw with the fixed-pitch Japanese font, in which a full-width character is exactly two
    // half-widths wide (texts padded by CP932 bytes line up).
    void set_fixed_pitch(bool fixed);

    // Press and release over the label.
    Handler on_click;
    MouseHandler on_mouse_down;
    // Every mouse movement over the label, with or without a button held.
    MouseHandler on_mouse_move;
    MouseHandler on_mouse_up;

private:
    Colour fore_ = 0;
    std::optional<Colour> back_;
};

// A push button. A click, or Enter or Space while it has the focus, fires on_click.
class Button : public Control {
public:
    Button(Form& form, Rect rect, const std::string& caption);

    void set_caption(const std::string& caption);
    std::string caption() const;
    // A button that brings another window to the front fires at the press of the mouse button
    // on Wayland, not at its release: a compositor hands the keyboard to another window only
    // for input still held (mutter turns down a request made after the release). Elsewhere,
    // and by keys, it fires as any button.
    void set_fires_on_press(bool on_press);

    Handler on_click;
};

// An outline rectangle with a thin solid line, no fill; drawn beneath the other controls and
// transparent to the mouse.
class Shape : public Control {
public:
    Shape(Form& form, Rect rect);
};

// A thin solid line between two points of the client area, in twips; beneath the other controls
// and transparent to the mouse.
class Line : public Control {
public:
    Line(Form& form, int x1, int y1, int x2, int y2);
};

// Control arrays: elements share a name and keep the catalogue's indexes First..Last.
// Elements are created in the window's constructor with emplace(index, arguments...).
template <typename T, int First, int Last>
class Indexed {
public:
    static constexpr int first = First;
    static constexpr int last = Last;

    template <typename... Args>
    T& emplace(int index, Args&&... args) {
        return slots_.at(static_cast<std::size_t>(index - First))
            .emplace(std::forward<Args>(args)...);
    }
    // An index outside First..Last, or an element never created, throws rather than misbehave.
    T& operator[](int index) { return slots_.at(static_cast<std::size_t>(index - First)).value(); }
    const T& operator[](int index) const {
        return slots_.at(static_cast<std::size_t>(index - First)).value();
    }

private:
    std::array<std::optional<T>, Last - First + 1> slots_;
};

// The Qt widget under a control, for tests that drive it with QTest.
QWidget* native(const Control& control);

// ==== Text inputs: text box, combo box (ui_text.cpp) =============================================

// A single-line text box. Typed or pasted text first has the seven characters that input
// methods give where CP932 has another form (〜 U+301C, ‖, −, ¢, £, ¬, — U+2014) folded to that
// form (～ U+FF5E, ∥, －, ￠, ￡, ￢, ― U+2015); then the edit is refused whole when the text would
// hold a character CP932 cannot encode, or would grow beyond the byte limit in CP932 bytes (a
// full-width character counts two). Text set by the program, or given back by an undo, is kept
// as given; over the limit it may only be shortened. Text set by the program may be of any
// length: up to 32,767 UTF-16 units it is shown whole and can be edited; a longer value shows its
// first 4,096 units, cannot be edited there, and text() still hands back the whole of it.
// Typing or pasting that would grow a text beyond those 32,767 units is refused whole too.
class TextBox : public Control {
public:
    TextBox(Form& form, Rect rect, const std::string& text);

    void set_text(const std::string& text);
    std::string text() const;
    // 0: no limit.
    void set_max_bytes(int max_bytes);
    int max_bytes() const { return max_bytes_; }

private:
    int max_bytes_ = 0;
};

// For the tests: text boxes behave as with a screen reader running (Qt's own answer, which the
// offscreen platform never gives, is asked too).
void assume_screen_reader(bool running);

// A drop-down list with an editable text field (typing is folded, and refused for characters
// CP932 cannot encode, as a text box's).
class ComboBox : public Control {
public:
    ComboBox(Form& form, Rect rect, const std::string& text);

    void add_item(const std::string& item);
    void clear_items();
    int item_count() const;
    std::string item(int index) const;

    // The text of the edit field. Setting it selects the entry with exactly that text, or none.
    void set_text(const std::string& text);
    std::string text() const;

    // The selected entry, -1 when none (also after the user typed into the edit field).
    // Selecting an entry puts its text into the edit field; -1 leaves the text alone. Neither
    // runs on_choose: only the user's choice from the list does.
    int selected() const;
    void set_selected(int index);

    // The user chose an entry from the list (with the mouse or the keyboard).
    Handler on_choose;
};

// ==== The file picker's lists: drives, directories, files (ui_files.cpp) =========================

// The drives the program can reach, each as "C:". Off Windows the native root is C:, the only
// drive.
class DriveList : public Control {
public:
    DriveList(Form& form, Rect rect);

    std::string drive() const;
    // False, and nothing changes, when the drive is not in the list.
    bool set_drive(const std::string& drive);

    // The user chose another drive. Setting it by the program does not notify.
    Handler on_change;
};

// The directory list of one path: the path's directories from the root down, then its
// subdirectories. Double-click or Enter on an entry opens that directory.
class DirList : public Control {
public:
    DirList(Form& form, Rect rect);

    // DOS-style: "C:\" for the root of a drive, otherwise without a trailing backslash.
    std::string path() const;
    // A drive alone ("C:") means that drive's current directory. False, and the list keeps
    // its previous directory, when the directory cannot be read.
    bool set_path(const std::string& path);

    // The user opened another directory. Setting it by the program does not notify.
    Handler on_change;
};

// The files of one directory whose names match a pattern (case-insensitive wildcards such as
// "*.CHD"; several patterns separated by ";"). Hidden files are not listed. A name stored in
// Shift-JIS bytes is listed decoded (the directory list does the same), a name that is neither
// UTF-8 nor CP932 not at all.
class FileList : public Control {
public:
    FileList(Form& form, Rect rect);

    std::string path() const;
    bool set_path(const std::string& path);
    void set_pattern(const std::string& pattern);
    std::string pattern() const { return pattern_; }

    int count() const;
    std::string item(int index) const;
    // The selected entry, -1 when none; selecting by the program does not notify.
    int selected() const;
    void set_selected(int index);
    // The name of the selected file, empty when none.
    std::string file_name() const;

    // The user clicked an entry, or moved the selection with the keyboard.
    Handler on_click;

private:
    std::string pattern_ = "*.*";
};

}  // namespace zorven::ui
