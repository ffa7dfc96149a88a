// The terminal: what a burst of lines leaves on show, the clear command,
// line feeds and unknown commands, lines that wait while no refresh comes,
// a writer on another thread, and the picture of seven lines.
#include "modules/midi_panel/ctl_tty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/notifier.h"
#include "engine/registry/module_info_list.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/midi_panel/panel_window_fake.h"

namespace kv {
namespace {

// Builds an expected list from literals so that it compares directly with what Shown returns;
// Lines({}) is the empty list.
std::vector<std::string> Lines(std::initializer_list<const char*> texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

// Copies the terminal's own container into a vector, so EXPECT_EQ can compare it with Lines and a
// later refresh does not change the result.
std::vector<std::string> Shown(const Ctl_tty& tty) {
    return std::vector<std::string>(tty.ShownLines().begin(), tty.ShownLines().end());
}

class TtyRedraws : public Notifiable {
public:
    // The comparison adds 1 for NC_REDRAW and 0 for another code.
    void OnNotify(Notifier*, int code, intptr_t) override { m_redraws += code == NC_REDRAW; }
    int m_redraws = 0;
};

TEST(Terminal, WhatABurstLeavesOnShow) {
    struct Case {
        const char* name;
        std::vector<std::string> burst;
        std::vector<std::string> shown;
    };
    // The terminal shows one line before each burst.
    const std::vector<Case> cases = {
        {"nine lines", Lines({"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
         Lines({"3", "4", "5", "6", "7", "8", "9"})},
        {"clear after two", Lines({"1", "2", "<CLS>", "3", "4"}), Lines({"3", "4"})},
        {"clear with a line feed", Lines({"1", "<CLS>\n", "2"}), Lines({"2"})},
        {"clear last", Lines({"1", "2", "<CLS>"}), Lines({})},
        {"line feeds stripped", Lines({"a\n", "\nb\nc\n"}), Lines({"before", "a", "bc"})},
        {"unknown commands dropped", Lines({"<x", "<cls>", "<CLS> ", "a<b"}), Lines({"before", "a<b"})},
    };
    // Each case has its own terminal, and "before" shows whether a clear took effect. In the first
    // case "before" and nine lines make ten, so 3 to 9 remain. Line feeds are removed without
    // splitting the line ("\nb\nc\n" gives "bc") and ahead of the command test, so "<CLS>\n" still
    // clears, while "<CLS> " with its blank is an unknown command.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ctl_tty tty;
        tty.ShowLine("before");
        for (const std::string& line : c.burst) tty.AddLine(line);
        tty.Refresh();
        EXPECT_EQ(Shown(tty), c.shown);
    }
}

TEST(Terminal, ShownLinesStayAcrossRefreshesAndTheOldestGoes) {
    Ctl_tty tty;
    TtyRedraws redraws;
    static_cast<CDocOb&>(tty).AddNotifiable(&redraws);
    // Six lines stay one below the limit of seven; the two added later make eight, so just "1"
    // drops out.
    for (int i = 1; i <= 6; ++i) tty.AddLine(std::to_string(i));
    tty.Refresh();
    tty.Refresh();  // nothing new: the lines stay
    EXPECT_EQ(Shown(tty), Lines({"1", "2", "3", "4", "5", "6"}));
    tty.AddLine("7");
    tty.AddLine("8");
    tty.Refresh();
    EXPECT_EQ(Shown(tty), Lines({"2", "3", "4", "5", "6", "7", "8"}));
    // One redraw for each of the three refreshes, including the one with nothing new; the AddLine
    // calls add none.
    EXPECT_EQ(redraws.m_redraws, 3);
    // redraws is declared after tty and so destroyed first; it is taken off the list while both
    // still exist.
    static_cast<CDocOb&>(tty).RemoveNotifiable(&redraws);
}

// With the panel closed no refresh comes: the terminal keeps what can
// still show, however many lines arrive, and shows it at the next refresh.
TEST(Terminal, LinesPrintedWhileNoRefreshComesShowTheLastSeven) {
    Ctl_tty tty;
    tty.ShowLine("old");
    for (int i = 1; i <= 100000; ++i) {
        tty.AddLine("line " + std::to_string(i) + "\n");
        // Half of the lines still follow this clear, so the seven expected below depend on the
        // limit and not on the clear.
        if (i == 50000) tty.AddLine("<CLS>");
    }
    tty.Refresh();
    EXPECT_EQ(Shown(tty), Lines({"line 99994", "line 99995", "line 99996", "line 99997", "line 99998",
                                 "line 99999", "line 100000"}));
    // A clear followed by fewer than seven lines also clears what was shown.
    tty.AddLine("a");
    tty.AddLine("<CLS>");
    tty.AddLine("b");
    tty.Refresh();
    EXPECT_EQ(Shown(tty), Lines({"b"}));
}

TEST(Terminal, LongLinesAreCutAt255Bytes) {
    Ctl_tty tty;
    // The line feed goes before the cut: 257 bytes are left, "b" is byte 255 and "cd" is lost.
    // Cutting first would leave just the 254 letters.
    tty.AddLine(std::string(254, 'a') + "\n" + "bcd");
    // Exactly at the limit, so it must come through whole.
    tty.AddLine(std::string(255, 'c'));
    tty.Refresh();
    ASSERT_EQ(tty.ShownLines().size(), 2u);
    EXPECT_EQ(tty.ShownLines()[0], std::string(254, 'a') + "b");
    EXPECT_EQ(tty.ShownLines()[1], std::string(255, 'c'));
}

// A unit prints on its own thread while the GUI refreshes: every shown
// line is whole and the lines keep their order.
TEST(Terminal, AWriterThreadAndTheRefreshesKeepLinesWholeAndInOrder) {
    Ctl_tty tty;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The text takes 22 characters, then the line feed and the closing zero: 24 of 32 bytes.
        // The terminal strips the feed, hence the 22 checked below.
        char line[32];
        for (int i = 0; i < 20000; ++i) {
            std::snprintf(line, sizeof line, "line %06d ..........\n", i);
            tty.AddLine(line);
        }
        // Set after the last AddLine, so once the loop sees it there is nothing more to be handed
        // over.
        done = true;
    });
    // The number on the newest line at the previous check; -1 lets the first lines pass.
    int last = -1;
    auto check = [&] {
        tty.Refresh();
        for (const std::string& line : tty.ShownLines()) {
            ASSERT_EQ(line.size(), 22u) << line;
            const int n = std::stoi(line.substr(5, 6));
            ASSERT_GE(n, last - 6) << line;
        }
        if (!tty.ShownLines().empty()) last = std::stoi(tty.ShownLines().back().substr(5, 6));
    };
    while (!done) check();
    writer.join();
    // Lines added after the loop's last refresh are still waiting; this one brings them on show,
    // so last can reach 19999.
    check();
    EXPECT_EQ(last, 19999);
}

TEST(Terminal, DrawsSevenLinesTwelvePixelsApartInTheTtyFont) {
    AttachModuleDatabase("/tmp/kv-tty-test-types/");
    std::unique_ptr<CDocOb> made(FindBuiltInType("MIDI Monitor")->CreateDocObject());
    ReleaseModuleDatabase();
    auto* tty = dynamic_cast<Ctl_tty*>(made.get());
    ASSERT_NE(tty, nullptr);
    hasOwnerDrawn& owner = *tty;
    EXPECT_EQ(owner.GetSize(), (platform::Size{200, 100}));
    const char* lines[] = {"Sound ON",
                           "C 1 Note On  ( 60, 90)",
                           "C 1 Cntlr: 7 - Volume (100)",
                           "C 2 Note Off ( 60,  0)",
                           "CLOCK",
                           "C 1 Bender (  0)",
                           "SYSTEM (10f2)",
                           "C10 Prg change (  1)"};
    // Eight lines for seven rows: "Sound ON" drops out, which is why drawn text i is compared with
    // lines[i + 1].
    for (const char* line : lines) tty->AddLine(line);
    tty->Refresh();
    test::PanelWindowFake window({200, 100});
    platform::Picture picture(200, 100);
    picture.Fill(0xFF000000u);
    platform::Canvas dc(picture);
    owner.Draw(window, dc);
    EXPECT_EQ(window.font_categories, std::vector<std::string>{"tty"});
    ASSERT_EQ(dc.DrawnTexts().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(dc.DrawnTexts()[i].text, lines[i + 1]);
        EXPECT_EQ(dc.DrawnTexts()[i].position, (platform::Point{0, static_cast<int>(12 * i)}));
        EXPECT_EQ(dc.DrawnTexts()[i].colour, platform::Rgb(0, 255, 0));
    }
    EXPECT_TRUE(test::MatchesReferencePng(picture.Surface(),
                                          std::string(KV_SOURCE_DIR) + "/tests/modules/midi_panel/reference/tty.png",
                                          test::TextLimit(picture.Surface())));
}

}  // namespace
}  // namespace kv
