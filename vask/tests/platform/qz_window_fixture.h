// The fixture of the real-window tests: SDL's offscreen driver (unless a
// display is given), a director that opens SDL windows, the per-user data
// folder (where a window may remember its renderer) in a scratch folder, and
// everything put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "../core/qz_test_tempdir.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/scene/QZDirector.h"
#include "vask/services/QZUserManager.h"

struct QZWindowFixture : ::testing::Test {
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
#if defined(__SANITIZE_ADDRESS__)
        // The system's EGL and OpenGL libraries lose memory when they are
        // unloaded; under the leak checker the window draws with SDL's own
        // software renderer and loads none of them.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
        QZUserManager::setStorageDirectory(home.str());
        director = getDirector();
        director->reset();
        director->setHeadless(false);
        QZInstallSDLBackend();
    }
    void TearDown() override {
        director->reset();
        director->setBackend(nullptr);  // closes the window
        director->setHeadless(true);
        QZUserManager::setStorageDirectory((home.path() / "gone").string());
    }
    QZDirector* director = nullptr;
    QZTestTempDir home;
};
