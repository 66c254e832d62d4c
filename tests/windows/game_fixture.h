// SPDX-License-Identifier: MIT
#pragma once
// A fresh game for the tests of the game's windows: NEWGAME and the default players with a fixed
// seed, every wave key and the chime pointed at small files of the test's own, sounds recorded
// through the playback seam, and the creation of every window counted; with the ways to set up a
// game, open its main window and play a card.

#include "engine/new_game.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"
#include "windows/game_main.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven::testing {

class GameFixture : public ::testing::Test {
protected:
    // A sound started, with the number of message boxes shown before it.
    struct Sound {
        std::string native;
        std::size_t boxes_before;
        bool operator==(const Sound&) const = default;
    };

    void SetUp() override {
        close_all_forms();
        std::string dir = (std::filesystem::temp_directory_path() / "zorven-game-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        sound_dir = dir;
        new_game(20240611);
        set_created_observer([this](FormId id, ui::Form&) { ++created[id]; });
        platform::set_sound_handler([this](const std::string& native) {
            sounds.push_back({native, message_boxes().size()});
        });
    }

    void TearDown() override {
        set_created_observer({});
        platform::set_sound_handler({});
        close_all_forms();
        std::error_code ec;
        std::filesystem::remove_all(sound_dir, ec);
    }

    // NEWGAME, DEFPLAYERS and the seed; the records cleared.
    void new_game(std::uint32_t seed) {
        NEWGAME();
        DEFPLAYERS();
        platform::seed_random(seed);
        // As at program start: the tables of every turn empty.
        TURNCARD = {};
        PLSPEED = {};
        PLPOS = {};
        PLSCORE = {};
        WAVFWARN = 0;
        for (std::int16_t p = 1; p <= PLMAX; ++p) {
            for (std::int16_t k = 1; k <= 3; ++k) WAVFNAME[p][k] = dos_wave(wave_file(p, k));
        }
        CHIMEWAVF = dos_wave("CHIMES.WAV");
        message_boxes().clear();
        end_requests() = 0;
        sounds.clear();
        created.fill(0);
    }

    static std::string wave_file(std::int16_t p, std::int16_t k) {
        return "P" + std::to_string(p) + "K" + std::to_string(k) + ".WAV";
    }
    // Creates the file and gives its DOS-style path, as the game holds it.
    std::string dos_wave(const std::string& name) {
        const std::string native = wave_native(name);
        std::ofstream(native) << "RIFF";
        return platform::from_native(native);
    }
    std::string wave_native(const std::string& name) const {
        return (std::filesystem::path(sound_dir) / name).string();
    }

    // Course 1: goal 10 in two turns, as the settings window sets it.
    static void course_one() {
        CSNO = 1;
        GOALP = CSGOALP[1];
        MAXTURN = CSMAXTURN[1];
    }

    // Opens the main game window on the game as it stands, and waits until it is active.
    static GameMainWindow& start() {
        open_form(frmGAMEMAIN);
        GameMainWindow* w = game_main_window();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(wait_active(w->form));
        return *w;
    }

    // A click on one of the window's cards, and all that it sets off.
    static void play(GameMainWindow& w, std::int16_t card) {
        click(w.lblCARD[card]);
        settle();
    }

    // A hand of speed cards, in the order given.
    static void set_hand(std::int16_t p, const std::vector<std::int16_t>& values) {
        std::int16_t i = 1;
        for (std::int16_t v : values) {
            CARDKIND[p][i] = "S";
            CARDV[p][i] = v;
            ++i;
        }
    }

    // A card's name as the game writes it.
    static std::string card_text(std::int16_t v) {
        if (v > 0) return "加速 " + std::to_string(v);
        if (v == 0) return "加減速0";
        return "減速" + std::to_string(v);
    }

    std::string sound_dir;
    std::vector<Sound> sounds;
    std::array<int, form_count> created{};
};

}  // namespace zorven::testing
