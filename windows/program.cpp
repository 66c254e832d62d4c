#include "windows/program.h"

#include "platform/qt/services.h"
#include "platform/qt/sound_player.h"
#include "windows/forms.h"

namespace zorven {

void start_program() {
    qt::install_services();
    qt::install_sound();
    open_form(frmTITLE);
}

}  // namespace zorven
