// SPDX-License-Identifier: MIT
#include "platform/ui/fonts.h"

#include <QChar>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QtGlobal>

#include <fontconfig/fontconfig.h>
#include <system_error>
#include <thread>

namespace zorven::qt {

QFont ui_font(bool fixed_pitch) {
    QFont f(fixed_pitch ? QStringLiteral("IPAGothic") : QStringLiteral("IPAPGothic"));
    if (fixed_pitch) f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    return f;
}

namespace {

// Joined by load_fonts(), or at exit if no font was ever loaded.
std::jthread& config_reader() {
    static std::jthread reader;
    return reader;
}

// Whether the toolkit starts on X: the platform when none is named, GNOME's included (through
// XWayland). That start is mostly waiting for the X server's answers (over 20 ms on a nested
// server), which the reading fills. On Wayland and offscreen the start is mostly the toolkit's
// own work, which a second thread only competes with: measured, the reading made the start no
// faster there, and offscreen about a millisecond slower.
bool starts_on_x() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.startsWith("xcb");
}

}  // namespace

void start_reading_font_config() {
    if (!starts_on_x()) return;
    // FcInit reads the configuration into fontconfig's current one, which Qt's font database
    // takes as it is when it is first asked for a font.
    try {
        config_reader() = std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration itself, in load_fonts().
    }
}

void load_fonts() {
    if (config_reader().joinable()) config_reader().join();
    // Laying out a text loads what a paint of it would: fontconfig's configuration and font
    // list (Qt's font database, most of the cost), then the family's engine for the script.
    const QFontMetrics metrics(ui_font());
    metrics.horizontalAdvance(QStringLiteral("ZORVEN ゲーム"));
}

int missing_glyphs(const std::string& utf8, const QFont& font) {
    // Character by character: a character counts as drawn when it is laid out in a real font
    // with a glyph other than index 0. With no font at all Qt draws every character as a box
    // from a font of its own that has no family name.
    const bool no_font = QFontInfo(font).family().isEmpty();
    int missing = 0;
    for (const char32_t c : QString::fromStdString(utf8).toUcs4()) {
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control) continue;
        if (no_font) {
            ++missing;
            continue;
        }
        QTextLayout layout(QString::fromUcs4(&c, 1), font);
        layout.beginLayout();
        while (layout.createLine().isValid()) {
        }
        layout.endLayout();
        bool drawn = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            if (!run.rawFont().isValid()) continue;
            for (const quint32 index : run.glyphIndexes()) {
                if (index == 0) {
                    drawn = false;
                    break;
                }
                drawn = true;
            }
            if (!drawn) break;
        }
        if (!drawn) ++missing;
    }
    return missing;
}

}  // namespace zorven::qt
