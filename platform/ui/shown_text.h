// SPDX-License-Identifier: MIT
#pragma once
// What a window shows of a text that may be of any length. A value of a character data file is
// kept whole however long it is, but laying out megabytes would freeze the window that shows it,
// so labels, tooltips and message boxes show a bounded start of it, ended by a mark that the
// text goes on. Only the bytes the shown part can take are decoded.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace zorven::qt {

// The mark that a shown text goes on beyond what is shown.
inline constexpr char16_t more_mark = u'\u2026';

// The first at most max_units UTF-16 units of a UTF-8 text, never half of a surrogate pair; `cut`
// tells whether anything was left out.
inline QString text_start(std::string_view text, qsizetype max_units, bool& cut) {
    // A unit takes at most four bytes, so these bytes hold at least max_units whole units; a
    // character cut by the prefix lies beyond them.
    const std::size_t take = std::min(text.size(), 4 * static_cast<std::size_t>(max_units) + 4);
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(take));
    cut = take < text.size() || t.size() > max_units;
    if (t.size() > max_units) {
        t.truncate(max_units);
        if (!t.isEmpty() && t.back().isHighSurrogate()) t.chop(1);
    }
    return t;
}

// A text of lines for a message box, in UTF-8: each line its first max_line_units units, at most
// max_lines lines; a line cut ends in the mark, and a last line of the mark alone stands for lines
// left out.
inline std::string bounded_lines(const std::string& text, int max_lines, qsizetype max_line_units) {
    QString out;
    std::size_t at = 0;
    for (int n = 0;; ++n) {
        if (n == max_lines) {
            out += QChar(more_mark);
            break;
        }
        const std::size_t end = std::min(text.find('\n', at), text.size());
        bool cut = false;
        out += text_start(std::string_view(text).substr(at, end - at), max_line_units, cut);
        if (cut) out += QChar(more_mark);
        if (end == text.size()) break;
        out += QLatin1Char('\n');
        at = end + 1;
    }
    return out.toStdString();
}

}  // namespace zorven::qt
