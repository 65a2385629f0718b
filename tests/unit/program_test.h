#pragma once
// Common set-up for tests of the program's own code on the fake platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "tray/tray_icon.h"
#include "tests/fake/fake_platform.h"

// What the notice window is given to say before each emptying, as the transcript records it.
inline const std::string kNoticeCaption = "SetCaption Form2.Label1 Purgo is emptying the Recycle Bin";

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        Module1::TrayIconShown = 0;
    }

    static void Store(const std::string& key, const std::string& text) {
        fake::State().settings["Purgo/Preferences/" + key] = text;
    }
    static std::string Stored(const std::string& key) {
        auto& s = fake::State().settings;
        auto it = s.find("Purgo/Preferences/" + key);
        return it == s.end() ? "<missing>" : it->second;
    }
    // Runs Main as the run time does; true when the program ended inside it.
    static bool RunMain() {
        try {
            Module1::Main();
        } catch (const fake::ProgramEnded&) {
            return true;
        }
        return false;
    }
    // Lets the process live on its events until none is left; true when the program ended.
    static bool RunEvents() {
        try {
            fake::RunPendingEvents();
        } catch (const fake::ProgramEnded&) {
            return true;
        }
        return false;
    }
    static std::vector<std::string>& Transcript() { return fake::State().transcript; }
    // The transcript without the settings reads, which most tests do not care about.
    static std::vector<std::string> Actions() {
        std::vector<std::string> out;
        for (const auto& e : Transcript())
            if (e.rfind("GetSetting", 0) != 0) out.push_back(e);
        return out;
    }
    static void ClearTranscript() { Transcript().clear(); }
};
