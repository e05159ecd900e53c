// The director's real window for a test, driven through SDL's event queue
// (QZDrivenBackend) on a test display (qz_test_display.h). Made as a member
// of the test's fixture or as a local; when it goes it closes the window,
// puts the director back to headless and only then lets the display go, so
// a test that stops early never leaves the window on a stopped X server.
//
//     QZTestWindow window;
//     if (!window.ok()) GTEST_SKIP() << window.why();
//     getDirector()->setScene(...);
//     window.frames(10);
//     window.driven()->click(node->absoluteCenter());
//
// Under the address sanitizer the window is not opened (the system's X
// libraries keep memory that the leak checker reports): `ok()` is false.
#pragma once

#include <memory>
#include <string>

#include "qz_test_display.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/platform/QZWindowDriver.h"
#include "vask/scene/QZDirector.h"

class QZTestWindow {
public:
    QZTestWindow() {
#if defined(__SANITIZE_ADDRESS__)
        why_ = "the system's X libraries keep memory the leak checker reports";
#else
        open();
#endif
    }
    ~QZTestWindow() {
        if (driven_) getDirector()->setBackend(nullptr);  // closes the window
        getDirector()->setHeadless(true);
        display_.reset();
    }
    QZTestWindow(const QZTestWindow&) = delete;
    QZTestWindow& operator=(const QZTestWindow&) = delete;

    bool ok() const { return driven_ != nullptr; }
    const std::string& why() const { return why_; }
    QZDrivenBackend* driven() const { return driven_; }
    // Frames of 1/60 s: the queued events, then one director step.
    void frames(int n) const {
        for (int i = 0; i < n; ++i) driven_->frame(*getDirector());
    }

private:
    void open() {
        display_ = std::make_unique<QZTestDisplay>();
        if (!display_->ok()) {
            why_ = display_->why();
            return;
        }
        QZDirector* director = getDirector();
        director->setHeadless(false);
        QZInstallDrivenBackend();
        director->createWindow();
        QZInstallSDLBackend();
        driven_ = dynamic_cast<QZDrivenBackend*>(director->backend());
        if (!driven_) {
            director->setHeadless(true);
            why_ = "no window on display " + display_->display();
        }
    }

    std::unique_ptr<QZTestDisplay> display_;
    QZDrivenBackend* driven_ = nullptr;
    std::string why_;
};
