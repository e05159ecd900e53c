// Opens the director's window (800 x 600) on a test display through the
// back end `install` puts in place (the plain back end is put back after):
// the back end, or none with `why` set when the test must skip (no window,
// or video already runs on another driver in this process); the director is
// headless again then.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "qz_test_display.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/scene/QZDirector.h"

template <class Backend>
Backend* QZOpenTestX11Window(const QZTestDisplay& display, void (*install)(), std::string& why) {
    QZDirector* director = getDirector();
    director->reset();
    director->setHeadless(false);
    director->setWindowSize(CGSizeMake(800, 600));
    install();
    director->createWindow();
    QZInstallSDLBackend();
    auto* backend = dynamic_cast<Backend*>(director->backend());
    if (!backend) {
        why = "no window on display " + display.display();
    } else if (std::string(SDL_GetCurrentVideoDriver()) != "x11") {
        why = std::string("video already runs on ") + SDL_GetCurrentVideoDriver() + " in this process";
        director->setBackend(nullptr);
        backend = nullptr;
    }
    if (!backend) director->setHeadless(true);
    return backend;
}
