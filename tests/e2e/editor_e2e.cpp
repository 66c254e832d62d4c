// SPDX-License-Identifier: MIT
// A round trip a player makes with the character editor, on the real program under X with real
// pointer clicks and key presses: open the editor for seat 2 from the settings, put a new line
// into it, save it to a new file named in the picker, go back, play a game on the test course and
// see the line in the computer player's move report; then, in the next game, load that file into
// seat 3 and save seat 3 again, which gives the same file.
//
// The move report is a message box, and its text is read off the screen: the report's last line
// is compared pixel for pixel with the same line in a box this test shows itself, with the
// program's own style and font, on the same display. Boxes ending in the seat's other possible
// lines must not match, so the comparison does tell lines apart.
//
// usage: editor_e2e <zorven executable> <shots directory>. Without a display it runs itself
// under a virtual one of its own (tests/e2e/with_display.sh).

#include "platform/cp932.h"
#include "platform/ui/services.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string zorven_exe;
QString shots_dir;

// What xdotool writes to its standard output (its errors go to standard error and are never read
// as an answer); empty when it did not finish within its bound. A window destroyed while xdotool
// searches ends the search with an X error, as if there were no window: such a search is made
// again (a few times, then its answer stands).
std::string xdo(const QStringList& args) {
    for (int attempt = 1;; ++attempt) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return {};
        }
        const std::string out = p.readAllStandardOutput().trimmed().toStdString();
        const bool x_error = p.readAllStandardError().contains("X Error");
        if (!x_error || args.value(0) != QStringLiteral("search") || attempt == 10) return out;
        QThread::msleep(50);
    }
}

bool is_number(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

void settle_ms(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Waits until the condition holds, bounded so that a hang fails instead of blocking the run.
bool wait_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        settle_ms(50);
    }
    return done();
}

void keep_shot(const QImage& image, const std::string& name) {
    if (shots_dir.isEmpty()) return;
    QDir().mkpath(shots_dir);
    image.save(shots_dir + "/" + QString::fromStdString(name) + ".png");
}

void keep_screen(const std::string& name) {
    keep_shot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
}

// The program under test, in a working directory of its own, without a sound server of its own.
class Program {
public:
    Program(const QString& cwd, const QString& runtime) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const QString pulse = runtime + QStringLiteral("/client.conf");
        std::ofstream(pulse.toStdString()) << "autospawn = no\n";
        env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), pulse);
        proc_.setProcessEnvironment(env);
        proc_.setWorkingDirectory(cwd);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        proc_.start(QString::fromStdString(zorven_exe), {});
        proc_.waitForStarted(10000);
    }
    ~Program() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    bool running() const { return proc_.state() == QProcess::Running; }

    // The program's visible windows with this caption (or whose caption holds it). A message box
    // carries the toolkit's default title "ZORVEN" in _NET_WM_NAME alone, which getwindowname
    // reads and a search by name does not, so the captions are read one by one.
    std::vector<std::string> windows(const std::string& caption, bool part = false) const {
        const std::string out = xdo({"search", "--all", "--onlyvisible", "--pid",
                                     QString::number(proc_.processId()), "--class", "^ZORVEN$"});
        std::vector<std::string> ids;
        for (const QString& id : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts)) {
            if (!is_number(id)) {
                ADD_FAILURE() << "xdotool gave \"" << id.toStdString() << "\" for a window id";
                continue;
            }
            const std::string name = xdo({"getwindowname", id});
            if (part ? name.find(caption) != std::string::npos : name == caption) {
                ids.push_back(id.toStdString());
            }
        }
        return ids;
    }

    // The one window with this caption, once it is there; empty (and a shot) when none comes.
    std::string window(const std::string& caption, bool part = false) const {
        std::string id;
        wait_until([&] {
            const auto ids = windows(caption, part);
            if (ids.size() == 1) id = ids.front();
            return !id.empty();
        });
        if (id.empty()) keep_screen("missing-" + std::to_string(++misses_));
        EXPECT_FALSE(id.empty()) << "no window " << caption;
        return id;
    }

    bool gone(const std::string& caption) const {
        return wait_until([&] { return windows(caption).empty(); });
    }

    // A message box other than the one given, once it is there.
    std::string message_box(const std::string& not_this = "") const {
        std::string id;
        wait_until([&] {
            for (const std::string& w : windows("ZORVEN")) {
                if (w != not_this) id = w;
            }
            return !id.empty();
        });
        if (id.empty()) keep_screen("missing-box-" + std::to_string(++misses_));
        EXPECT_FALSE(id.empty()) << "no message box";
        return id;
    }

    // Confirms a message box with Return once it has the keyboard; true when it is gone then.
    bool confirm(const std::string& box) const {
        if (box.empty()) return false;
        wait_until([&] {
            if (xdo({"getwindowfocus"}) == box) return true;
            xdo({"windowfocus", QString::fromStdString(box)});
            return false;
        });
        xdo({"key", "Return"});
        return wait_until([&] {
            const auto ids = windows("ZORVEN");
            return std::find(ids.begin(), ids.end(), box) == ids.end();
        });
    }

    // Confirms the next n message boxes as they come.
    bool confirm_next(int n) const {
        std::string last;
        for (int i = 0; i < n; ++i) {
            last = message_box(last);
            if (!confirm(last)) return false;
        }
        return true;
    }

private:
    QProcess proc_;
    mutable int misses_ = 0;
};

// ---- controls, by their places in the form catalogue (twips) ----------------------------------

struct Place {
    int left, top, width, height;
};

const Place cmdCSSETUP{4560, 2160, 2775, 615};
const Place cmbCSSETUP{5880, 1200, 2895, 390};
const Place cmdMESSETUP_1{2400, 2520, 2655, 375};  // seat 2
const Place cmdMESSETUP_2{2400, 3480, 2655, 375};  // seat 3
const Place cmdGAMESTART{5880, 3240, 3495, 615};
const Place txtMESNAI_0{1680, 2760, 5055, 405};
const Place txtMESNAI_1{1680, 3600, 5055, 405};
const Place txtMESNAI_2{1680, 4560, 5055, 405};
const Place cmdLOADCHD{6720, 240, 2655, 615};
const Place cmdSAVECHD{7320, 840, 2055, 495};
const Place cmdRET{6840, 4680, 2535, 615};
const Place txtGFFNAME{240, 360, 3495, 405};
const Place File1_first_row{240, 840, 3495, 240};
const Place cmdOK{7440, 240, 1215, 615};
const Place lblCARD_1{360, 840, 1575, 375};
const Place cmdENDDISPSC{3120, 3360, 2055, 495};
const Place cmdIKU{120, 600, 2295, 375};

const std::string title = "ZORVEN for WINDOWS";
const std::string settings = "「ZORVEN for WINDOWS」 ゲーム設定";
const std::string editor = "メッセージセットアップ画面";
const std::string picker = "ファイル名取得";
const std::string game = "ZORVEN for WINDOWS 0.59P";
const std::string result = " 結果発表 ";  // within the score window's caption
const std::string replay = "リプレイ確認";

// A left click at the middle of a control, through the pointer.
void click(const std::string& window, const Place& c) {
    xdo({"mousemove", "--window", QString::fromStdString(window),
         QString::number((c.left + c.width / 2) / 15), QString::number((c.top + c.height / 2) / 15),
         "click", "1"});
    settle_ms(150);
}

// Types ASCII text after what a text box holds.
void type_after(const std::string& window, const Place& box, const std::string& ascii) {
    click(window, box);
    xdo({"key", "End"});
    xdo({"type", "--delay", "40", QString::fromStdString(ascii)});
    settle_ms(150);
}

// Pastes text over all that a text box holds. Typing characters beyond the keyboard map goes
// through keymap changes that can lose a character under load; the clipboard, served by this
// process while it waits, carries any text whole.
void paste_over(const std::string& window, const Place& box, const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    settle_ms(100);
    click(window, box);
    xdo({"key", "ctrl+a"});
    xdo({"key", "ctrl+v"});
    settle_ms(300);
}

// ---- reading a message box off the screen ------------------------------------------------------

QImage grab(const std::string& window) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(static_cast<WId>(std::stoul(window)))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

struct Reference {
    QImage image;
    QRect last_line;  // where the text's last line is drawn in the box
};

// A box as the program shows one (no title, plain text, one OK button; the program's style and
// font through the same service set-up), with this text, as the display shows it.
Reference reference_box(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.show();
    settle_ms(300);
    Reference r;
    r.image = grab(std::to_string(box.winId()));
    if (const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QStringList lines = label->text().split('\n');
        const QFontMetrics fm(label->font());
        const QRect area = label->contentsRect().translated(label->pos());
        const int n = static_cast<int>(lines.size());
        // The lines are centred in the label as a block.
        const int top =
            area.top() + (area.height() - fm.lineSpacing() * n) / 2 + fm.lineSpacing() * (n - 1);
        r.last_line = QRect(area.left(), top - 1, fm.horizontalAdvance(lines.back()) + 2,
                            fm.lineSpacing() + 2)
                          .intersected(area);
    }
    box.hide();
    settle_ms(100);
    return r;
}

bool same_pixels(const QImage& a, const QImage& b, const QRect& r) {
    if (r.isEmpty() || !a.rect().contains(r) || !b.rect().contains(r)) return false;
    return a.copy(r) == b.copy(r);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A saved character data file, once it is there. The program saves after its notice is
// confirmed, and a loaded machine may take a while over it; the save replaces the file in one
// step, so a file that is there is whole.
std::string saved_file(const fs::path& p) {
    EXPECT_TRUE(wait_until([&] { return fs::exists(p); })) << p << " was not saved";
    return read_file(p);
}

// Put by the player into seat 2's three speed boxes, so that whatever card the computer plays,
// its report ends in it.
const std::string new_line = "ただいま参上！ E2E";
const std::string seat2_name = "そるね";  // the default name of seat 2

std::string report_ending_in(const std::string& line) {
    // The report's first three lines differ from move to move; only the last one is compared.
    return "ﾌﾟﾚｰﾔｰ 2" + seat2_name + "は\nX\nY\n\n" + seat2_name + "「" + line + "」";
}

TEST(EditorRoundTrip, NewLineSavedPlayedAndLoadedIntoAnotherSeat) {
    QTemporaryDir work, runtime;
    ASSERT_TRUE(work.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const fs::path cwd = work.path().toStdString();
    Program zorven(work.path(), runtime.path());
    ASSERT_TRUE(zorven.running());
    std::string w, p;

    // The title, then the settings with the two-turn test course (one step down the list).
    ASSERT_FALSE((w = zorven.window(title)).empty());
    click(w, cmdCSSETUP);
    ASSERT_FALSE((w = zorven.window(settings)).empty());
    click(w, cmbCSSETUP);
    xdo({"key", "Down"});
    settle_ms(200);

    // The editor for seat 2, and the new line over its three speed lines.
    click(w, cmdMESSETUP_1);
    ASSERT_FALSE((w = zorven.window(editor)).empty());
    ASSERT_TRUE(zorven.gone(settings));
    for (const Place& box : {txtMESNAI_0, txtMESNAI_1, txtMESNAI_2}) {
        paste_over(w, box, new_line);
    }
    keep_screen("editor-seat2-typed");

    // Saved under a new name typed after the working directory in the picker's name box.
    click(w, cmdSAVECHD);
    ASSERT_FALSE((p = zorven.window(picker)).empty());
    type_after(p, txtGFFNAME, "ROUND.CHD");
    keep_screen("picker-save");
    click(p, cmdOK);
    ASSERT_TRUE(zorven.gone(picker));
    ASSERT_TRUE(zorven.confirm(zorven.message_box()));  // "...にｾｰﾌﾞします"
    const std::string saved = zorven::platform::cp932_to_utf8(saved_file(cwd / "ROUND.CHD"));
    for (const std::string& entry : {"NAME=" + seat2_name, "PMSUP=" + new_line,
                                     "PMSKEEP=" + new_line, "PMSDOWN=" + new_line}) {
        EXPECT_NE(saved.find("\r\n" + entry + "\r\n"), std::string::npos) << entry << "\n" << saved;
    }

    // Back to the settings, the game, card 1: player 1's report, then seat 2's, read off the
    // screen.
    click(w, cmdRET);
    ASSERT_FALSE((w = zorven.window(settings)).empty());
    ASSERT_TRUE(zorven.gone(editor));
    click(w, cmdGAMESTART);
    ASSERT_FALSE((w = zorven.window(game)).empty());
    click(w, lblCARD_1);
    const std::string first = zorven.message_box();
    ASSERT_TRUE(zorven.confirm(first));
    const std::string second = zorven.message_box(first);
    ASSERT_FALSE(second.empty());
    settle_ms(300);
    const QImage report = grab(second);
    keep_shot(report, "report-seat2");
    ASSERT_TRUE(zorven.confirm(second));

    const Reference expected = reference_box(report_ending_in(new_line));
    keep_shot(expected.image, "report-seat2-expected");
    EXPECT_TRUE(same_pixels(report, expected.image, expected.last_line))
        << "seat 2's move report does not end in the new line";
    for (const char* old_line : {"スピードアップ！", "キープ、キープ", "ブレーキ！"}) {
        const Reference other = reference_box(report_ending_in(old_line));
        EXPECT_FALSE(same_pixels(report, other.image, expected.last_line)) << old_line;
    }

    // The rest of the two turns, the result, and the next game.
    ASSERT_TRUE(zorven.confirm_next(1));
    click(w, lblCARD_1);
    ASSERT_TRUE(zorven.confirm_next(3));
    ASSERT_FALSE((w = zorven.window(result, true)).empty());
    click(w, cmdENDDISPSC);
    ASSERT_FALSE((w = zorven.window(replay)).empty());
    click(w, cmdIKU);
    ASSERT_FALSE((w = zorven.window(title)).empty());
    click(w, cmdCSSETUP);

    // Seat 3 loads the file, the only one the picker lists in the working directory.
    ASSERT_FALSE((w = zorven.window(settings)).empty());
    click(w, cmdMESSETUP_2);
    ASSERT_FALSE((w = zorven.window(editor)).empty());
    click(w, cmdLOADCHD);
    ASSERT_FALSE((p = zorven.window(picker)).empty());
    click(p, File1_first_row);
    keep_screen("picker-load");
    click(p, cmdOK);
    ASSERT_TRUE(zorven.gone(picker));
    ASSERT_TRUE(zorven.confirm(zorven.message_box()));  // "...をﾛｰﾄﾞします"
    keep_screen("editor-seat3-loaded");

    // Seat 3 saved again gives the same file: every entry of it was loaded.
    click(w, cmdSAVECHD);
    ASSERT_FALSE((p = zorven.window(picker)).empty());
    type_after(p, txtGFFNAME, "COPY.CHD");
    click(p, cmdOK);
    ASSERT_TRUE(zorven.gone(picker));
    ASSERT_TRUE(zorven.confirm(zorven.message_box()));
    EXPECT_EQ(saved_file(cwd / "COPY.CHD"), read_file(cwd / "ROUND.CHD"));
    EXPECT_TRUE(zorven.running());
}

}  // namespace

int main(int argc, char** argv) {
    // A virtual display of its own (24 bits deep, so that pixels compare exactly), never the
    // caller's: with_display.sh starts it and runs this program again as its child, telling it
    // the display and its own process id.
    const char* display = std::getenv("DISPLAY");
    const char* own = std::getenv("ZORVEN_OWN_DISPLAY");
    if (display == nullptr || *display == '\0' || own == nullptr ||
        own != std::string(display) + " " + std::to_string(::getppid())) {
        std::vector<char*> args = {const_cast<char*>(ZORVEN_WITH_DISPLAY)};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(ZORVEN_WITH_DISPLAY, args.data());
        std::perror("editor_e2e: " ZORVEN_WITH_DISPLAY);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: editor_e2e <zorven executable> <shots directory>\n");
        return 2;
    }
    zorven_exe = fs::absolute(argv[1]).string();
    shots_dir = QString::fromLocal8Bit(argv[2]);
    QDir(shots_dir).removeRecursively();
    std::string runtime = (fs::temp_directory_path() / "zorven-e2e-XXXXXX").string();
    if (::mkdtemp(runtime.data()) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    int status = 0;
    {
        QApplication app(argc, argv);
        zorven::qt::install_services();
        status = RUN_ALL_TESTS();
    }
    std::error_code ec;
    fs::remove_all(runtime, ec);
    return status;
}
