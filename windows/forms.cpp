// SPDX-License-Identifier: MIT
#include "windows/forms.h"

#include "platform/ui/ui.h"
#include "windows/editor.h"
#include "windows/file_picker.h"
#include "windows/game_main.h"
#include "windows/graph.h"
#include "windows/help.h"
#include "windows/replay.h"
#include "windows/score.h"
#include "windows/settings.h"
#include "windows/stop_game.h"
#include "windows/title.h"

#include <array>
#include <utility>

namespace zorven {

namespace {

// Maps each FormId to the functions that create, destroy and find one window type, so callers need
// only the id. open_form, close_form and form_of go through this table, while the window itself is
// held in live_window<W>. Whether that pointer is null is the only record of whether the window
// exists.
struct Entry {
    const char* name;
    ui::Form* (*create)();
    void (*destroy)();
    ui::Form* (*get)();
};

template <typename W>
constexpr Entry entry(const char* name) {
    return {name,
            [] {
                // W's constructor finishes before the pointer is set, so the unit's accessor still
                // returns nullptr while it runs.
                live_window<W> = std::make_unique<W>();
                return &live_window<W>->form;
            },
            [] { live_window<W>.reset(); },
            []() -> ui::Form* { return live_window<W> ? &live_window<W>->form : nullptr; }};
}

// In the order of FormId.
const std::array<Entry, form_count> entries = {{
    entry<TitleWindow>("frmTITLE"),
    entry<SettingsWindow>("frmCSSETUP"),
    entry<EditorWindow>("frmMESSETUP"),
    entry<FilePickerWindow>("frmGETFILENAME"),
    entry<GameMainWindow>("frmGAMEMAIN"),
    entry<GraphWindow>("frmgraph"),
    entry<ScoreWindow>("frmDISPSC"),
    entry<HelpWindow>("frmHELP"),
    entry<StopGameWindow>("frmSTOPGAME"),
    entry<ReplayWindow>("frmREPLAY"),
}};

std::function<void(FormId, ui::Form&)>& created_observer() {
    static std::function<void(FormId, ui::Form&)> f;
    return f;
}

const Entry* entry_of(FormId id) {
    // FormId has int as its underlying type, so a cast can yield a value outside the table.
    if (id < 0 || id >= form_count) return nullptr;
    return &entries[static_cast<std::size_t>(id)];
}

}  // namespace

void open_form(FormId id) {
    const Entry* e = entry_of(id);
    if (e == nullptr) return;
    ui::Form* f = e->get();
    if (f == nullptr) {
        f = e->create();
        // Set before the load handler runs, so that handler can put its own in place, as the file
        // picker does with its cancel action.
        f->on_frame_close = [id] { close_form(id); };
        if (created_observer()) created_observer()(id, *f);
        // Called through a copy, because a load handler that closes its own window destroys the
        // form and the on_load stored in it.
        const ui::Handler load = f->on_load;
        if (load) load();
        // The load handler may have closed the window again.
        f = e->get();
        if (f == nullptr) return;
    }
    f->show_and_raise();
}

void close_form(FormId id) {
    if (const Entry* e = entry_of(id)) e->destroy();
}

bool form_exists(FormId id) {
    return form_of(id) != nullptr;
}

ui::Form* form_of(FormId id) {
    const Entry* e = entry_of(id);
    return e ? e->get() : nullptr;
}

void set_created_observer(std::function<void(FormId, ui::Form&)> observer) {
    created_observer() = std::move(observer);
}

// An id outside the table gives an empty string, not a null pointer.
const char* form_name(FormId id) {
    if (id < 0 || id >= form_count) return "";
    return entries[static_cast<std::size_t>(id)].name;
}

}  // namespace zorven
