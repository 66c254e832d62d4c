/*
 * Chooses the interface font and counts the characters of a text that cannot be drawn, by laying
 * it out unseen.
 */
#include "platform/qt/fonts.h"

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

namespace zorven::qt {

QFont ui_font(bool fixed_pitch) {
    QFont f(fixed_pitch ? QStringLiteral("IPAGothic") : QStringLiteral("IPAPGothic"));
    if (fixed_pitch) f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    return f;
}

int missing_glyphs(const std::string& utf8, const QFont& font) {
    QString text;
    for (const QChar c : QString::fromStdString(utf8)) {
        // Control characters, such as a line feed, could otherwise count as missing.
        if (c.category() != QChar::Other_Control) text += c;
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Glyph runs come only from laid-out lines, so lines are created until the text runs out.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 index : run.glyphIndexes()) {
            // Index 0 is .notdef, the glyph standing in for a missing one.
            if (index == 0) ++missing;
        }
    }
    return missing;
}

}  // namespace zorven::qt
