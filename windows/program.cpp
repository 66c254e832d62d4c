// SPDX-License-Identifier: MIT
#include "windows/program.h"

#include "platform/paths.h"
#include "platform/sound/player.h"
#include "platform/ui/services.h"
#include "windows/forms.h"

#include <csignal>

namespace zorven {

void prepare_program() {
    qt::prepare_services();
}

void start_program() {
    // A write past the file size limit then fails with EFBIG, which the save reports, instead
    // of the signal killing the program half-way through a save.
    std::signal(SIGXFSZ, SIG_IGN);
    // A save killed in the last run leaves its file whole again before anything reads it.
    platform::recover_saves();
    qt::install_services();
    qt::install_sound();
    open_form(frmTITLE);
}

}  // namespace zorven
