// SPDX-License-Identifier: MIT
#include "windows/editor.h"

#include "chardata/chardata.h"
#include "chardata/path_routines.h"
#include "chardata/sound.h"
#include "platform/cp932.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/sound/wave.h"
#include "state/game_state.h"
#include "windows/forms.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace zorven {

namespace {

// The edited seat; every routine here does nothing for a seat outside 1..PLMAX.
bool seat_ok() {
    return NOWPL >= 1 && NOWPL <= PLMAX;
}

// The message keys of the four line boxes, box i showing PLMES(p, line_key[i]).
constexpr std::int16_t line_key[4] = {PMSUP, PMSKEEP, PMSDOWN, PMHELLO};

// Wave files are short: a file larger than the player plays is not copied (EFBIG).
constexpr std::size_t wave_max_bytes = platform::MAX_WAVE_FILE_BYTES;

// Copies a file over another in one step, so a copy that fails leaves the old target as it was.
// The target's directory (the player's data directory) is created when it is not there yet.
// Returns 0, or the errno of the step that failed (ENOMEM when memory runs out).
int copy_file(const std::string& from, const std::string& to) {
    try {
        const platform::FileRead src =
            platform::read_whole_file(platform::to_native(from), wave_max_bytes);
        if (!src.opened || src.error != 0) return src.error != 0 ? src.error : ENOENT;
        if (const int err = platform::make_directories(platform::to_native(DIRPART(to)));
            err != 0) {
            return err;
        }
        return platform::replace_file(platform::to_native(to), src.bytes, wave_max_bytes);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

// Whether two directories, already equal once upper-cased, are one directory. On a file system
// whose names are case-sensitive two names that differ only in case are two directories, and a
// file picked from the other one must still be copied.
bool one_directory(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(platform::find_native(platform::to_native(a)),
                                       platform::find_native(platform::to_native(b)), ec) &&
           !ec;
}

// Only a wave file is copied. The copy replaces a file of that name in the program's directory
// without asking, so a name typed by hand that is no wave file (the program's own executable,
// a character data file) must never reach it.
bool wave_name(const std::string& name) {
    const std::string u = UTRIMS(name);
    return u.size() > 4 && u.compare(u.size() - 4, 4, ".WAV") == 0;
}

// The copy's destination must be a plain file name inside the program's directory. The path
// routines split only at backslashes and colons, so a file part may still hold a slash (or be
// "." or ".."), which the native path would take for directories: such a name is neither
// copied nor stored, and the player is told why.
bool plain_file_name(const std::string& name) {
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

// A picked wave file ends up in, and is referred to from, the program's directory. The
// directories are compared and shown upper-cased; the copy and WAVFDIR use them as they are.
// A name the character data file cannot hold is refused before anything is copied or stored
// (every later save of the seat would fail on it), and a copy that fails is reported and leaves
// the wave name as it was.
void copy_picked_wave() {
    const std::int16_t p = NOWPL;
    const std::string f = GFFNAME;
    // The picked file's name, refused if a character data file cannot hold it or it is no
    // plain file name.
    const std::string name = FILEPART(f);
    if (!platform::cp932_encodable(name)) {
        platform::message_box("ファイル名 " + name +
                              " にはキャラクタデータファイルに書けない文字が含まれていますので、" +
                              "設定できません" + NL + "ファイル名を変えてから選んでください");
        return;
    }
    const std::string src = UTRIMS(DIRPART(f));
    const std::string prog = UTRIMS(APPDIR());
    const std::string src_real = TRIMS(DIRPART(f));
    const std::string prog_real = TRIMS(APPDIR());
    if (!plain_file_name(name)) {
        platform::message_box(
            "「" + name + "」は「ZORVEN」ディレクトリの中のファイル名になりません" + NL +
            "（「/」を含む名前や「.」「..」は使えません）" + NL + "コピーも設定もしません");
        return;
    }
    // A wave from another directory is copied into the program's directory first. The picker
    // confirmed with no file selected hands back its directory alone: the notice comes as for a
    // file, but there is nothing to copy, and the key's name becomes empty.
    const bool no_file = name.empty();
    if ((no_file || wave_name(name)) && (src != prog || !one_directory(src_real, prog_real))) {
        platform::message_box("指定したファイルのあるディレクトリ" + src + NL +
                              "「ZORVEN」を実行しているディレクトリ" + prog + NL + NL +
                              "ファイルが別のディレクトリにありますので" + NL +
                              "「ZORVEN」ディレクトにコピーします" + NL + NL + PATHJOIN(src, name) +
                              "→" + PATHJOIN(prog, name));
        const std::string to = PATHJOIN(prog_real, name);
        if (const int err = no_file ? 0 : copy_file(PATHJOIN(src_real, name), to); err != 0) {
            if (err == EFBIG) {
                platform::message_box("ファイルが大きすぎます/コピーできません/" +
                                      PATHJOIN(src, name) + NL +
                                      std::to_string(platform::MAX_WAVE_FILE_BYTES >> 20) +
                                      "MB までの音声ファイルしか鳴りません");
            } else {
                platform::message_box("ファイルがコピーできません/" + to + "/" + num_text(err));
            }
            return;
        }
    }
    // The seat refers to the wave by its name in the program's directory.
    WAVFDIR[p] = prog_real;
    if (WAVFKIDX >= 1 && WAVFKIDX <= WAVFKEYMAX) WAVFNAME[p][WAVFKIDX] = name;
}

// The picker is asked afresh for every request, so that its lists, kind and pattern are always
// those of the answer the editor waits for.
void ask_picker(const std::string& kind, const std::string& mode, const std::string& pattern) {
    GFKIND = kind;
    GFMODE = mode;
    GFPATTERN = pattern;
    GFOK = 0;
    close_form(frmGETFILENAME);
    open_form(frmGETFILENAME);
}

void frmMESSETUP_Load() {
    MESSHOW();
    WAVFWARN = 1;
}

// Also runs when the player clicks on the editor while the picker is still open: the picker's
// request then stands, and the boxes keep what the player may be typing into them.
void frmMESSETUP_Activate() {
    EditorWindow* w = editor_window();
    if (w == nullptr || !seat_ok() || form_exists(frmGETFILENAME)) return;
    const std::int16_t p = NOWPL;
    // The picker's answer.
    if (GFOK == 1) {
        if (GFMODE == "LOADCHD") {
            w->lblCHDFNAME.set_caption(GFFNAME);
            CHDFNAME[p] = GFFNAME;
            platform::message_box(CHDFNAME[p] + "をﾛｰﾄﾞします");
            READCHD(p);
        } else if (GFMODE == "SAVECHD") {
            w->lblCHDFNAME.set_caption(GFFNAME);
            CHDFNAME[p] = GFFNAME;
            platform::message_box(CHDFNAME[p] + "にｾｰﾌﾞします");
            SAVECHD(p);
        } else if (GFMODE == "WAV") {
            copy_picked_wave();
        }
    }
    // 2.-4. The seat's data shown again, its wave directory the program's, the answer taken.
    MESSHOW();
    WAVFDIR[p] = APPDIR();
    GFOK = 0;
    GFMODE.clear();
}

void cmdLOADCHD_Click() {
    // Edits not yet stored are replaced when the data is shown again.
    ask_picker("ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "LOADCHD", "*.CHD");
}

void cmdSAVECHD_Click() {
    MESGET();
    ask_picker("ｷｬﾗｸﾀﾃﾞｰﾀ(*.CHD)", "SAVECHD", "*.CHD");
}

void cmdGETWAVFNAME_Click(std::int16_t index) {
    WAVFKIDX = static_cast<std::int16_t>(index + 1);
    MESGET();
    ask_picker("音声?ﾃﾞｰﾀ(*.WAV)", "WAV", "*.WAV");
}

void cmdWAVTEST_Click(std::int16_t index) {
    // The name in the box as it stands, stored or not, looked for as the game looks for it.
    EditorWindow* w = editor_window();
    if (w == nullptr) return;
    PLAYWAV(seat_wave_path(NOWPL, w->lblWAVFDIR.caption(), w->txtWAVFNAME[index].text()));
}

void cmdRET_Click() {
    MESGET();
    // A picker still open would answer an editor that is gone.
    close_form(frmGETFILENAME);
    open_form(frmCSSETUP);
    close_form(frmMESSETUP);
}

}  // namespace

void MESSHOW() {
    EditorWindow* w = editor_window();
    if (w == nullptr || !seat_ok()) return;
    const std::int16_t p = NOWPL;
    w->lblWHO.set_caption("ﾌﾟﾚｰﾔｰ" + num_text(p) + PLNAME[p] + "のデータ");
    for (int i = 0; i <= 3; ++i) w->txtMESNAI[i].set_text(PLMES[p][line_key[i]]);
    w->lblWAVFDIR.set_caption(WAVFDIR[p]);
    for (int i = 0; i <= 3; ++i) w->txtWAVFNAME[i].set_text(WAVFNAME[p][i + 1]);
    w->txtYOURINFO.set_text(YOURINFO[p]);
    w->txtWAVFINFO.set_text(WAVFINFO[p]);
}

void MESGET() {
    EditorWindow* w = editor_window();
    if (w == nullptr || !seat_ok()) return;
    const std::int16_t p = NOWPL;
    for (int i = 0; i <= 3; ++i) PLMES[p][line_key[i]] = w->txtMESNAI[i].text();
    WAVFDIR[p] = w->lblWAVFDIR.caption();
    for (int i = 0; i <= 3; ++i) WAVFNAME[p][i + 1] = w->txtWAVFNAME[i].text();
    YOURINFO[p] = w->txtYOURINFO.text();
    WAVFINFO[p] = w->txtWAVFINFO.text();
}

EditorWindow::EditorWindow()
    : form("メッセージセットアップ画面", {105, 420, 9450, 5400}),
      lblWHO(form, {360, 240, 3975, 375}, "Label1"),
      cmdLOADCHD(form, {6720, 240, 2655, 615}, "ｷｬﾗｸﾀ ﾃﾞｰﾀﾌｧｲﾙ ﾛｰﾄﾞ"),
      cmdSAVECHD(form, {7320, 840, 2055, 495}, "ｷｬﾗﾌｧｲﾙ ｾｰﾌﾞ"),
      lblSCHDFNAME(form, {360, 960, 2055, 255}, "ｷｬﾗｸﾀｰﾃﾞｰﾀ の ﾌｧｲﾙ名:"),
      lblCHDFNAME(form, {2520, 960, 4575, 255}, "lblCHDFNAME"),
      lblSWAVFDIR(form, {360, 1320, 2055, 255}, ".WAVﾌｧｲﾙのディレクトリ"),
      lblWAVFDIR(form, {2520, 1320, 3615, 255}, "lblWAVFDIR"),
      Label1(form, {240, 1560, 1575, 495}, "データ作者からのコメント"),
      txtYOURINFO(form, {1920, 1560, 7455, 405}, "txtYOURINFO"),
      txtWAVFINFO(form, {1920, 2040, 7455, 405}, "Text2"),
      Label3(form, {240, 2160, 1695, 255}, ".WAVﾌｧｲﾙ情報"),
      cmdRET(form, {6840, 4680, 2535, 615}, "ｹﾞｰﾑ設定画面へ") {
    using ui::Rect;
    lblMESKM.emplace(0, form, Rect{360, 2760, 855, 375}, "加速");
    txtMESNAI.emplace(0, form, Rect{1680, 2760, 5055, 405}, "内容");
    lblMESKM.emplace(7, form, Rect{6960, 2760, 1215, 255}, "あいさつ");
    txtMESNAI.emplace(3, form, Rect{7200, 3000, 2055, 405}, "内容");
    txtWAVFNAME.emplace(0, form, Rect{1800, 3120, 1815, 405}, ".WAV");
    cmdGETWAVFNAME.emplace(0, form, Rect{3840, 3120, 1575, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(0, form, Rect{5640, 3120, 735, 375}, "テスト");
    lblMESKM.emplace(3, form, Rect{240, 3240, 1575, 375}, ".WAVファイル");
    lblMESKM.emplace(6, form, Rect{7320, 3480, 1215, 255}, ".WAVファイル");
    lblMESKM.emplace(1, form, Rect{240, 3600, 1335, 255}, "速度キープ");
    txtMESNAI.emplace(1, form, Rect{1680, 3600, 5055, 405}, "内容");
    txtWAVFNAME.emplace(3, form, Rect{7320, 3720, 2055, 405}, ".WAV");
    lblMESKM.emplace(4, form, Rect{240, 3960, 1575, 375}, ".WAVファイル");
    txtWAVFNAME.emplace(1, form, Rect{1800, 3960, 1815, 405}, ".WAV");
    cmdGETWAVFNAME.emplace(1, form, Rect{3840, 3960, 1575, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(1, form, Rect{5640, 3960, 735, 375}, "テスト");
    cmdGETWAVFNAME.emplace(3, form, Rect{7320, 4080, 1215, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(3, form, Rect{8640, 4080, 735, 375}, "テスト");
    lblMESKM.emplace(2, form, Rect{240, 4560, 1335, 495}, "減速");
    txtMESNAI.emplace(2, form, Rect{1680, 4560, 5055, 405}, "内容");
    lblMESKM.emplace(5, form, Rect{240, 4920, 1575, 375}, ".WAVファイル");
    txtWAVFNAME.emplace(2, form, Rect{1800, 4920, 1815, 405}, ".WAV");
    cmdGETWAVFNAME.emplace(2, form, Rect{3840, 4920, 1575, 375}, "設定/ｺﾋﾟｰ");
    cmdWAVTEST.emplace(2, form, Rect{5640, 4920, 735, 375}, "テスト");
    lblWAVFDIR.set_visible(false);

    form.set_focus_order({&cmdLOADCHD,
                          &txtMESNAI[0],
                          &txtMESNAI[1],
                          &txtMESNAI[2],
                          &cmdRET,
                          &cmdGETWAVFNAME[0],
                          &txtWAVFNAME[0],
                          &cmdWAVTEST[0],
                          &txtWAVFNAME[1],
                          &txtWAVFNAME[2],
                          &cmdWAVTEST[1],
                          &txtWAVFNAME[3],
                          &cmdGETWAVFNAME[2],
                          &txtMESNAI[3],
                          &cmdSAVECHD,
                          &txtYOURINFO,
                          &txtWAVFINFO,
                          &cmdGETWAVFNAME[1],
                          &cmdWAVTEST[2],
                          &cmdGETWAVFNAME[3],
                          &cmdWAVTEST[3]});

    form.on_load = frmMESSETUP_Load;
    form.on_activate = frmMESSETUP_Activate;
    cmdLOADCHD.on_click = cmdLOADCHD_Click;
    cmdSAVECHD.on_click = cmdSAVECHD_Click;
    cmdRET.on_click = cmdRET_Click;
    for (std::int16_t i = 0; i <= 3; ++i) {
        cmdGETWAVFNAME[i].on_click = [i] { cmdGETWAVFNAME_Click(i); };
        cmdWAVTEST[i].on_click = [i] { cmdWAVTEST_Click(i); };
    }
}

EditorWindow* editor_window() {
    return live_window<EditorWindow>.get();
}

}  // namespace zorven
