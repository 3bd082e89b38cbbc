// Every console print while it lives, from any thread: the console's one
// print hook, so only one capture may live at a time.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/console/console_print.h"

class PrintCapture {
public:
    PrintCapture() {
        Clear();
        con_SetPrintHook(&PrintCapture::Hook);
    }
    ~PrintCapture() { con_SetPrintHook(nullptr); }
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    // Each print as it was given, closing newline and all.
    std::vector<std::string> Prints() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    // Each print without its closing newline.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines = Prints();
        for (std::string& line : lines) {
            if (!line.empty() && line.back() == '\n') line.pop_back();
        }
        return lines;
    }
    // Whether a print holds the text anywhere.
    bool Contains(const std::string& text) const {
        for (const std::string& print : Prints()) {
            if (print.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // How many lines equal this one.
    std::size_t Count(const std::string& line) const {
        std::size_t count = 0;
        for (const std::string& each : Lines()) count += each == line ? 1 : 0;
        return count;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Store() {
        static std::vector<std::string> prints;
        return prints;
    }
    static void Hook(const char* text) {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().push_back(text ? text : "");
    }
};
