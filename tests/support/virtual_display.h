// A virtual X server (Xvfb) on a display number it picks itself, for the
// tests that look at real windows.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/child_process.h"
#include "support/temp_folder.h"

// A virtual X server on a display number it picks itself.
class VirtualDisplay {
public:
    // The connection closes while the server still runs, because Xlib treats a lost server as a
    // fatal I/O error and ends the process. The server then gets up to five seconds to exit.
    ~VirtualDisplay() {
        if (display_) XCloseDisplay(display_);
        server_.Signal(SIGTERM);
        server_.Wait(std::chrono::seconds(5));
    }

    // The server writes its chosen number and a line end to the pipe, so "99" becomes ":99".
    // Reading it also waits until the server is ready to be connected to.
    bool Start(const std::string& program, const TempFolder& folder, const char* screen = "1024x768x24") {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        ChildProcess::Options options;
        options.args = {program, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", screen,
                        "-nolisten", "tcp"};
        options.stderrFile = folder.Disk("xvfb.err");
        // A failed start does not return at once, so that both pipe ends still get closed. The
        // write end is closed before reading: held open here, it would keep the read waiting
        // forever if the server died without a number.
        const bool started = server_.Start(options);
        ::close(pipeFds[1]);
        std::string number;
        char c = 0;
        while (started && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    }

    const std::string& Name() const { return name_; }
    Display* Get() const { return display_; }

    // A mapped window with that title anywhere below the root; 0 for none.
    Window FindMapped(const char* title) { return FindBelow(DefaultRootWindow(display_), title); }

private:
    // Searches depth first and tests the children, not the parent itself, so a titled window
    // inside an untitled frame is found too. The first match ends the search at every level; a
    // failed query counts as no match.
    Window FindBelow(Window parent, const char* title) {
        Window root = 0;
        Window unused = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, parent, &root, &unused, &children, &count)) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display_, children[i], &name) && name) {
                // IsViewable also requires every ancestor to be mapped.
                if (std::string(name) == title && XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
                XFree(name);
            }
            if (!found) found = FindBelow(children[i], title);
        }
        if (children) XFree(children);
        return found;
    }

    ChildProcess server_;
    std::string name_;
    Display* display_ = nullptr;
};
