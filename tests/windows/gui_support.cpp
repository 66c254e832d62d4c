// SPDX-License-Identifier: MIT
#include "tests/windows/gui_support.h"

#include "platform/services.h"
#include "platform/ui/services.h"
#include "state/game_state.h"
#include "windows/forms.h"
#include "windows/settings.h"
#include "windows/title.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

namespace zorven::testing {

// The list lives for the whole process and is filled by the handler that run_gui_tests installs;
// nothing here empties it between tests.
std::vector<std::string>& message_boxes() {
    static std::vector<std::string> texts;
    return texts;
}

int& end_requests() {
    static int n = 0;
    return n;
}

// Three rounds let events posted while handling others arrive too. Deferred deletes are sent
// explicitly because processEvents alone does not deliver them when called outside a running event
// loop.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool wait_active(const ui::Form& form) {
    QWidget* w = ui::native(form);
    return w != nullptr && QTest::qWaitForWindowActive(w, 2000);
}

// Settling at the end carries out pending widget deletions, so the next test does not meet them.
void close_all_forms() {
    for (int id = 0; id < form_count; ++id) close_form(static_cast<FormId>(id));
    between_games = false;
    settle();
}

// The click goes to the top-level window, so x and y are window coordinates and Qt picks the
// widget under them. The form needs a window handle already.
void click_at(const ui::Form& form, int x, int y) {
    QWidget* w = ui::native(form);
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

void click(const ui::Control& control) {
    QWidget* c = ui::native(control);
    QWidget* top = c->window();
    const QPoint at = c->mapTo(top, c->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

void press_key(const ui::Form& form, int qt_key) {
    QTest::keyClick(ui::native(form)->windowHandle(), static_cast<Qt::Key>(qt_key));
}

// Text is committed as an input method would do it, so characters without a key, such as kana,
// work. It goes in at the cursor and replaces a selection.
void type(const ui::Control& box, const std::string& utf8) {
    QWidget* target = ui::native(box);
    if (auto* combo = qobject_cast<QComboBox*>(target)) target = combo->lineEdit();
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromStdString(utf8));
    QCoreApplication::sendEvent(target, &commit);
}

void retype(const ui::Control& box, const std::string& utf8) {
    QWidget* target = ui::native(box);
    if (auto* combo = qobject_cast<QComboBox*>(target)) target = combo->lineEdit();
    qobject_cast<QLineEdit*>(target)->selectAll();
    // An empty commit would leave the selected text in place, so a key press deletes it.
    if (utf8.empty()) {
        QTest::keyClick(target, Qt::Key_Delete);
    } else {
        type(box, utf8);
    }
}

void choose(ui::ComboBox& box, int index) {
    auto* combo = qobject_cast<QComboBox*>(ui::native(box));
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // With no current entry the row is -1, so choosing index 0 takes one Down; from row 3 to index
    // 1 it takes two Ups.
    int row = view->currentIndex().row();
    for (; row < index; ++row) QTest::keyClick(view, Qt::Key_Down);
    for (; row > index; --row) QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    settle();
}

void open_settings_from_title() {
    open_form(frmTITLE);
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_NE(title_window(), nullptr);
    click(title_window()->cmdCSSETUP);
    settle();
    ASSERT_NE(settings_window(), nullptr);
}

int run_gui_tests(int& argc, char** argv, bool own_runtime_dir) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime;
    if (own_runtime_dir) {
        runtime = (std::filesystem::temp_directory_path() / "zorven-gui-XXXXXX").string();
        // mkdtemp rewrites the X's in place; on failure the cleared name also skips the removal
        // below.
        if (::mkdtemp(runtime.data()) != nullptr) {
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        } else {
            runtime.clear();
        }
    }
    int status = 0;
    {
        // The inner block destroys the application before its runtime directory is removed.
        QApplication app(argc, argv);
        qt::install_services();
        platform::set_msgbox_handler(
            [](const std::string& text) { message_boxes().push_back(text); });
        platform::set_end_handler([] { ++end_requests(); });
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
        close_all_forms();
    }
    if (!runtime.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
    return status;
}

}  // namespace zorven::testing
