// SPDX-License-Identifier: MIT
// Renders every window of the program to a PNG under the offscreen platform, and checks that
// every text on it is drawn with real glyphs: a character that no available font has would be
// drawn as an empty box, which this reports. Usage: zorven-shots OUTDIR writes every window as
// OUTDIR/<window name>.png; zorven-shots --readme DIR writes exactly the README's six pictures
// (DIR/title.png, settings.png, game.png, graph.png, score.png, editor.png). Exit status 0 when
// every glyph is there, 1 when some are missing, 2 when the pictures cannot be written.

#include "engine/new_game.h"
#include "platform/services.h"
#include "platform/ui/fonts.h"
#include "platform/ui/services.h"
#include "platform/ui/ui.h"
#include "windows/forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using zorven::FormId;

struct Shot {
    FormId id;
    std::string file;  // without .png
};

// Every window, named as the program names it.
std::vector<Shot> every_window() {
    std::vector<Shot> shots;
    for (int i = 0; i < zorven::form_count; ++i) {
        const auto id = static_cast<FormId>(i);
        shots.push_back({id, zorven::form_name(id)});
    }
    return shots;
}

// The pictures of the README, under the names it shows them by.
std::vector<Shot> readme_windows() {
    return {{zorven::frmTITLE, "title"},   {zorven::frmCSSETUP, "settings"},
            {zorven::frmGAMEMAIN, "game"}, {zorven::frmgraph, "graph"},
            {zorven::frmDISPSC, "score"},  {zorven::frmMESSETUP, "editor"}};
}

// Every text a widget shows, with the font it is drawn in.
std::vector<QString> texts_of(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return {l->text()};
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return {b->text().replace("&&", "&")};
    if (auto* e = qobject_cast<QLineEdit*>(w)) return {e->text()};
    std::vector<QString> out;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        out.push_back(c->currentText());
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i));
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text());
    }
    return out;
}

int missing_in(const char* window, const QString& text, const QFont& font) {
    const int n = zorven::qt::missing_glyphs(text.toStdString(), font);
    if (n > 0) {
        std::printf("%s: %d glyph(s) missing in \"%s\"\n", window, n, text.toStdString().c_str());
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const bool readme = argc == 3 && std::string(argv[1]) == "--readme";
    if (argc != 2 && !readme) {
        std::fprintf(stderr, "usage: zorven-shots OUTDIR | zorven-shots --readme DIR\n");
        return 2;
    }
    const std::vector<Shot> shots = readme ? readme_windows() : every_window();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime = (std::filesystem::temp_directory_path() / "zorven-shots-XXXXXX").string();
    const bool own_runtime = ::getenv("XDG_RUNTIME_DIR") == nullptr && ::mkdtemp(runtime.data());
    if (own_runtime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    zorven::qt::install_services();
    zorven::platform::set_msgbox_handler([](const std::string&) {});
    zorven::platform::set_end_handler([] {});
    zorven::platform::set_sound_handler([](const std::string&) {});
    const QString outdir = QString::fromLocal8Bit(argv[argc - 1]);
    if (!QDir().mkpath(outdir)) return 2;

    // The state the windows show at the start of a game.
    zorven::NEWGAME();
    zorven::DEFPLAYERS();

    int missing = 0;
    int status = 0;
    for (const Shot& shot : shots) {
        const FormId id = shot.id;
        const char* name = zorven::form_name(id);
        zorven::open_form(id);
        QCoreApplication::processEvents();
        zorven::ui::Form* form = zorven::form_of(id);
        if (form == nullptr) {
            std::printf("%s: not open after opening it\n", name);
            status = 2;
            continue;
        }
        QWidget* top = zorven::ui::native(*form);
        missing += missing_in(name, top->windowTitle(), QApplication::font());
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (w->isHidden()) continue;
            for (const QString& t : texts_of(w)) missing += missing_in(name, t, w->font());
        }
        const QString file = outdir + QLatin1Char('/') + QString::fromStdString(shot.file) + ".png";
        if (!top->grab().save(file)) {
            std::printf("%s: cannot write %s\n", name, file.toStdString().c_str());
            status = 2;
        }
        for (int j = 0; j < zorven::form_count; ++j) zorven::close_form(static_cast<FormId>(j));
        QCoreApplication::processEvents();
    }
    std::printf("glyphs missing: %d\n", missing);
    if (own_runtime) {
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
    std::fflush(nullptr);
    if (status != 0) std::_Exit(status);
    std::_Exit(missing > 0 ? 1 : 0);
}
