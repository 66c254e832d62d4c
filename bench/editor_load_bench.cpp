// SPDX-License-Identifier: MIT
// Loading a character data file with values of megabytes into the character editor, through the
// real window on the offscreen platform: from the editor's activation with the picker's answer
// (read the file, show the data) to the window repainted and idle again; then saving it back.
// Each file is loaded in turn with a twin whose values differ, so that every load really
// changes every long box. Then typing: a paste of a million characters into a line box and the
// keys typed after it, and keys typed into a box of 32,000 characters (about the most a box
// edits), also the first key after the box takes the focus; and the file picker opened on a
// directory of 100,000 character files; and the save of a 15 MB value beside `iconv` of the same
// text, in turns. Usage:
//   editor_load_bench [RUNS [CASE]]
//                              RUNS loads of each file (default 10); per file the median and
//                              the worst load, and the worst save, in milliseconds; RUNS keys
//                              after each paste and RUNS openings of the picker, the median and
//                              the worst of each; RUNS saves of the 15 MB value and RUNS runs of
//                              iconv, the median of each. With CASE (a file's name as printed),
//                              only the loads of that file, for a profiler; with CASE "save15MB",
//                              only the saves beside iconv

#include "bench/settle.h"
#include "chardata/chardata.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/ui/services.h"
#include "platform/ui/ui.h"
#include "state/game_state.h"
#include "windows/editor.h"
#include "windows/file_picker.h"
#include "windows/forms.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace zorven;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::settle;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A value of exactly `bytes` CP932 bytes: Japanese of one and two bytes a character, and ASCII.
std::string value_of(std::size_t bytes, char last) {
    const std::string piece = *platform::utf8_to_cp932("速度ｱｯﾌﾟ up! ");  // 10 bytes
    std::string v;
    v.reserve(bytes);
    while (v.size() + piece.size() <= bytes) v += piece;
    v.resize(bytes, ' ');
    v.back() = last;
    return v;
}

// A file to load: the CP932 bytes of the value of each key that has a long one.
struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> long_values;
};

// The 28 lines of a character whose long values are those of the case, every other value short.
std::string chd_file(const Case& c, char last) {
    const auto entry = [&](const std::string& key, const std::string& short_value) {
        for (const auto& [k, bytes] : c.long_values) {
            if (k == key) return key + "=" + value_of(bytes, last) + "\r\n";
        }
        return key + "=" + short_value + "\r\n";
    };
    std::string f = *platform::utf8_to_cp932(
        "REM 「ZORVEN for WINDOWS」ﾃﾞｰﾀﾌｧｲﾙWIN/0.59P\r\nVER=WIN/0.59P\r\n");
    for (const char* k : {"NAME",      "SNAME",     "YOURINFO",  "WAVFINFO",  "PMSUP",   "PMSKEEP",
                          "PMSDOWN",   "PMBOMBA",   "PMBOMBH",   "PMBOMBD",   "PMSELFH", "PMLASERS",
                          "PMLASERSH", "PMLASERUH", "PMLASERSM", "PMLASERUM", "PMKRTOP", "PMKRMID",
                          "PMKRLAST",  "PMHELLO",   "PMTOK",     "PMTNG"}) {
        f += entry(k, "v");
    }
    for (const char* k : {"WAVFSUP", "WAVFSKEEP", "WAVFSDOWN", "WAVFHELLO"}) f += entry(k, "A.WAV");
    return f;
}

// The editor of seat 2, opened once for every part of the run.
EditorWindow* open_editor() {
    if (editor_window() == nullptr) {
        NL = "\n";
        PMKEYINIT();
        WAVFKEYINIT();
        NOWPL = 2;
        GFOK = 0;
        open_form(frmMESSETUP);
        settle();
    }
    return editor_window();
}

int run(const fs::path& dir, int runs, const char* only) {
    EditorWindow* w = open_editor();
    if (w == nullptr) return 1;
    QWidget* window = ui::native(w->form);

    // 27,000 bytes of the value pattern are 32,400 characters: about the most a box edits.
    std::vector<std::pair<std::string, std::size_t>> ten;
    for (const char* k : {"YOURINFO", "WAVFINFO", "PMSUP", "PMSKEEP", "PMSDOWN", "PMHELLO",
                          "WAVFSUP", "WAVFSKEEP", "WAVFSDOWN", "WAVFHELLO"}) {
        ten.push_back({k, 27000});
    }
    const Case cases[] = {{"1MB", {{"PMSUP", 1000000}}},
                          {"15MB", {{"YOURINFO", 15000000}}},
                          {"1MB+15MB", {{"PMSUP", 1000000}, {"YOURINFO", 15000000}}},
                          {"10x27KB", ten},
                          {"NAME15MB", {{"NAME", 15000000}}}};
    for (const Case& c : cases) {
        if (only != nullptr && std::strcmp(only, c.name) != 0) continue;
        std::string names[2];
        for (int twin = 0; twin < 2; ++twin) {
            const fs::path file = dir / (std::string(c.name) + std::to_string(twin) + ".CHD");
            std::ofstream(file, std::ios::binary) << chd_file(c, "ab"[twin]);
            names[twin] = platform::from_native(file.string());
        }
        std::vector<double> loads, saves;
        for (int i = 0; i < runs; ++i) {
            const std::string& name = names[i % 2];
            // The picker's answer, as the editor sees it when it comes to the front.
            GFOK = 1;
            GFMODE = "LOADCHD";
            GFFNAME = name;
            auto start = Clock::now();
            w->form.on_activate();
            settle();
            window->repaint();
            loads.push_back(ms_since(start));
            // The save of the save button: the boxes stored, the file written.
            CHDFNAME[2] = platform::from_native((dir / "saved.CHD").string());
            start = Clock::now();
            MESGET();
            SAVECHD(2);
            settle();
            saves.push_back(ms_since(start));
            // What was loaded is saved whole, byte for byte.
            if (platform::read_whole_file((dir / "saved.CHD").string(), chd_max_bytes).bytes !=
                platform::read_whole_file(platform::to_native(name), chd_max_bytes).bytes) {
                std::fprintf(stderr, "editor_load_bench: %s did not save back whole\n", c.name);
                return 1;
            }
        }
        std::sort(loads.begin(), loads.end());
        std::sort(saves.begin(), saves.end());
        std::printf("%s load_median_ms %.1f load_worst_ms %.1f save_worst_ms %.1f\n", c.name,
                    loads[loads.size() / 2], loads.back(), saves.back());
        std::fflush(stdout);
    }
    return 0;
}

// The median and the worst of a set of times.
std::pair<double, double> median_worst(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A key press and release sent to a widget, as the window system delivers them to the focus.
void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
}

// Typing into the first line box of the editor, with a character of short values loaded: a paste
// of a million characters (Ctrl+V), then `runs` keys typed after it, each timed to the window
// repainted; then the same keys in a box that holds 32,000 characters.
int typing(const fs::path& dir, int runs) {
    EditorWindow* w = editor_window();
    if (w == nullptr) return 1;
    const fs::path file = dir / "short.CHD";
    std::ofstream(file, std::ios::binary) << chd_file(Case{"short", {}}, 'a');
    GFOK = 1;
    GFMODE = "LOADCHD";
    GFFNAME = platform::from_native(file.string());
    w->form.on_activate();
    settle();
    QWidget* window = ui::native(w->form);
    QWidget* box = ui::native(w->txtMESNAI[0]);
    const auto keys = [&] {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            key(box, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            settle();
            window->repaint();
            times.push_back(ms_since(start));
        }
        return median_worst(times);
    };

    w->txtMESNAI[0].set_text("");
    const std::string piece = "速度ｱｯﾌﾟ up! ";  // 10 characters
    std::string million;
    for (int i = 0; i < 100000; ++i) million += piece;
    QApplication::clipboard()->setText(QString::fromStdString(million));
    box->setFocus();
    auto start = Clock::now();
    key(box, Qt::Key_V, Qt::ControlModifier, QString());
    settle();
    window->repaint();
    const double paste = ms_since(start);
    const std::size_t held = w->txtMESNAI[0].text().size();
    const auto [after_med, after_worst] = keys();
    std::printf("paste1M paste_ms %.1f key_median_ms %.1f key_worst_ms %.1f box_bytes %zu\n", paste,
                after_med, after_worst, held);
    std::fflush(stdout);

    std::string most;
    for (int i = 0; i < 3200; ++i) most += piece;
    // The first key in a box that was given its text while another box had the focus, which
    // lays the text out when the box takes the focus.
    std::vector<double> firsts;
    QWidget* other = ui::native(w->txtMESNAI[1]);
    for (int i = 0; i < runs; ++i) {
        other->setFocus();
        settle();
        w->txtMESNAI[0].set_text(most + std::to_string(i));
        settle();
        const auto start = Clock::now();
        box->setFocus();
        key(box, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        settle();
        window->repaint();
        firsts.push_back(ms_since(start));
    }
    const auto [first_med, first_worst] = median_worst(firsts);
    w->txtMESNAI[0].set_text(most);
    settle();
    const auto [most_med, most_worst] = keys();
    std::printf(
        "keys32K key_median_ms %.1f key_worst_ms %.1f first_key_median_ms %.1f "
        "first_key_worst_ms %.1f\n",
        most_med, most_worst, first_med, first_worst);
    std::fflush(stdout);
    w->txtMESNAI[0].set_text("");
    return 0;
}

// The file picker opened `runs` times on a directory of 100,000 character files, each from the
// opening to the window repainted and idle.
int picker(const fs::path& dir, int runs) {
    const fs::path many = dir / "many";
    fs::create_directory(many);
    for (int i = 0; i < 100000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%06d.CHD", i);
        std::ofstream(many / name);
    }
    const std::string before = platform::current_dir();
    platform::set_current_dir(platform::from_native(many.string()));
    GFKIND = "ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)";
    GFMODE = "LOADCHD";
    GFPATTERN = "*.CHD";
    GFOK = 0;
    std::vector<double> times;
    int listed = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        open_form(frmGETFILENAME);
        settle();
        FilePickerWindow* w = file_picker_window();
        if (w == nullptr) return 1;
        ui::native(w->form)->repaint();
        times.push_back(ms_since(start));
        listed = w->File1.count();
        close_form(frmGETFILENAME);
        settle();
    }
    platform::set_current_dir(before);
    if (listed != 100000) {
        std::fprintf(stderr, "editor_load_bench: the picker listed %d files, not 100000\n", listed);
        return 1;
    }
    const auto [med, worst] = median_worst(times);
    std::printf("picker100k open_median_ms %.1f open_worst_ms %.1f\n", med, worst);
    std::fflush(stdout);
    fs::remove_all(many);
    return 0;
}

// The text of a file `iconv -f UTF-8 -t CP932` turns into the bytes the save writes, converted
// into a file and flushed to the disk, as the save flushes its file; the time in milliseconds, or
// a negative number when iconv failed.
double iconv_and_fsync(const fs::path& utf8, const fs::path& out) {
    const auto start = Clock::now();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    const std::string in = utf8.string();
    char prog[] = "iconv", from[] = "-f", from_code[] = "UTF-8", to[] = "-t", to_code[] = "CP932";
    char* argv[] = {prog, from, from_code, to, to_code, const_cast<char*>(in.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "iconv", &actions, nullptr, argv, ::environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 1;
    if (spawned == 0) ::waitpid(pid, &status, 0);
    const bool ok =
        spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return ok ? ms_since(start) : -1;
}

// The save of a 15 MB value loaded into the editor (the boxes stored, the file encoded, written
// and flushed) beside iconv converting the same text and flushing it, `runs` of each in turns,
// each of the two first every other time; the median of each. Both must write the loaded file's
// bytes.
int save_against_iconv(const fs::path& dir, int runs) {
    EditorWindow* w = open_editor();
    if (w == nullptr) return 1;
    const fs::path file = dir / "save15MB.CHD";
    const std::string bytes = chd_file(Case{"save15MB", {{"YOURINFO", 15000000}}}, 'a');
    std::ofstream(file, std::ios::binary) << bytes;
    const fs::path utf8 = dir / "save15MB.txt";
    std::ofstream(utf8, std::ios::binary) << platform::cp932_to_utf8(bytes);
    GFOK = 1;
    GFMODE = "LOADCHD";
    GFFNAME = platform::from_native(file.string());
    w->form.on_activate();
    settle();
    const fs::path saved = dir / "saved.CHD", converted = dir / "iconv.out";
    CHDFNAME[2] = platform::from_native(saved.string());
    const auto save = [&] {
        const auto start = Clock::now();
        MESGET();
        SAVECHD(2);
        settle();
        return ms_since(start);
    };
    std::vector<double> saves, iconvs;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) saves.push_back(save());
        iconvs.push_back(iconv_and_fsync(utf8, converted));
        if (i % 2 != 0) saves.push_back(save());
        if (iconvs.back() < 0) {
            std::fprintf(stderr, "editor_load_bench: iconv failed\n");
            return 1;
        }
    }
    for (const fs::path& written : {saved, converted}) {
        if (platform::read_whole_file(written.string(), chd_max_bytes).bytes != bytes) {
            std::fprintf(stderr, "editor_load_bench: %s is not the loaded file\n", written.c_str());
            return 1;
        }
    }
    const double save_ms = median_worst(saves).first, iconv_ms = median_worst(iconvs).first;
    std::printf("save15MB save_median_ms %.1f iconv_fsync_median_ms %.1f\n", save_ms, iconv_ms);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    const char* only = argc > 2 ? argv[2] : nullptr;
    if (runs < 1 || argc > 3) {
        std::fprintf(stderr, "usage: editor_load_bench [RUNS [CASE]]\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string tmp = (fs::temp_directory_path() / "zorven-bench-XXXXXX").string();
    if (::mkdtemp(tmp.data()) == nullptr) return 1;
    ::setenv("XDG_RUNTIME_DIR", tmp.c_str(), 1);

    int rc = 0;
    {
        int qt_argc = 1;
        char name[] = "editor_load_bench";
        char* qt_argv[] = {name, nullptr};
        QApplication app(qt_argc, qt_argv);
        qt::install_services();
        platform::set_msgbox_handler([](const std::string&) {});
        platform::set_sound_handler([](const std::string&) {});
        platform::set_end_handler([] {});
        platform::set_app_dir(platform::from_native(tmp));
        const bool save_only = only != nullptr && std::strcmp(only, "save15MB") == 0;
        if (!save_only) rc = run(tmp, runs, only);
        if (rc == 0 && (only == nullptr || save_only)) rc = save_against_iconv(tmp, runs);
        if (rc == 0 && only == nullptr) rc = typing(tmp, runs);
        if (rc == 0 && only == nullptr) rc = picker(tmp, runs);
        for (int id = 0; id < form_count; ++id) close_form(static_cast<FormId>(id));
        settle();
    }
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return rc;
}
