// SPDX-License-Identifier: MIT
#pragma once
// The private part that the facade's units share, never included outside platform/ui/: the Qt
// side of a wrapper (Peer) and the small conversions every unit uses. The units are ui_form.cpp
// (forms and their canvas), ui_controls.cpp (the control base, button, shape and line),
// ui_label.cpp (the label), ui_text.cpp (text box, combo box and the CP932 validator) and
// ui_files.cpp (the drive, directory and file lists).

#include "platform/ui/ui.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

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

}  // namespace detail

// Set on a form's window whose arrow keys walk its arrow order (Form::set_arrow_order).
inline constexpr const char* arrow_order_property = "zorven_arrow_order";

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

inline QColor qcolour(Colour c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// A copy of the handler runs, so the handler may destroy the control that holds it.
inline void run(const Handler& h) {
    if (!h) return;
    Handler copy = h;
    copy();
}
inline void run(const MouseHandler& h, QPoint p) {
    if (!h) return;
    MouseHandler copy = h;
    copy(p.x() * twips_per_pixel, p.y() * twips_per_pixel);
}

inline QRect px_rect(const Rect& r) {
    return QRect(px(r.left), px(r.top), px(r.width), px(r.height));
}

}  // namespace zorven::ui
