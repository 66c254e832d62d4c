// The main of the GUI test programs: the application on the offscreen platform with its own
// runtime directory, the real services installed, message boxes and program ends recorded.

#include "platform/qt/services.h"
#include "platform/services.h"
#include "tests/windows/gui_support.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime = (std::filesystem::temp_directory_path() / "zorven-gui-XXXXXX").string();
    const bool own_runtime = ::mkdtemp(runtime.data()) != nullptr;
    if (own_runtime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    int status = 0;
    {
        QApplication app(argc, argv);
        zorven::qt::install_services();
        zorven::platform::set_msgbox_handler(
            [](const std::string& text) { zorven::testing::message_boxes().push_back(text); });
        zorven::platform::set_end_handler([] { ++zorven::testing::end_requests(); });
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
        zorven::testing::close_all_forms();
    }
    if (own_runtime) {
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
    return status;
}
