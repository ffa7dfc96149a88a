// The genetic programmer's document side: scoring, the colour table, the
// breeding window and its choices, the box's clicks and its pictures in
// every display mode, a module without a clone, and a hosted plug-in as
// the clone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/modules/owner_drawn_window.h"
#include "document/modules/plug2.h"
#include "engine/core/interface_object.h"
#include "engine/registry/module_info_list.h"
#include "modules/genprog/ctl_genprog.h"
#include "modules/genprog/ug_genprog.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"
#include "platform/messages/message_sink.h"
#include "tests/gui/support/png_compare.h"
#include "tests/tools/dpf_plugins.h"
#include "tests/modules/genprog/volts_parameter.h"
#include "tests/modules/support/recording_window.h"

namespace kv {
namespace {

using platform::Rgb;

using test::Volts;

// A clone synth whose own parameters are the ones given, plus one without
// values per program.
class Synth : public CUG {
public:
    // This parameter belongs to the synth itself. SetUpPopulation puts it second in the list,
    // where Setup is expected to pass it over.
    Synth() { AddParameter(new Volts()); }
    GenericIterator<generic_parameter>* CreateParameterIterator() override {
        // The iterator walks m_list instead of the parameters added in the constructor, so a test
        // decides exactly what Setup sees. It is allocated here and the caller deletes it.
        return new it_parameter_list(m_list);
    }
    // Borrowed pointers: the list deletes nothing, so what it points to must outlive its use. It
    // is empty until SetUpPopulation fills it.
    std::vector<generic_parameter*> m_list;
};

// Members are destroyed in reverse order, so ctl goes first, while the synth and the parameter it
// was given still exist. Keep ctl declared last. GenProgBox inherits the suite functions too, so
// the module database is attached and released once for each of the two suites.
class GenProg : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-genprog-test-types/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    void SetUp() override {
        ctl.reset(static_cast<Ctl_GenProg*>(FindBuiltInType("GenProg")->CreateDocObject()));
        ASSERT_NE(ctl, nullptr);
        // Seeding comes before any Setup, because Setup already draws values. The string expected
        // for candidate 0 depends on it: 41 / 32767 x 10 = 0.0125126, printed with six decimals as
        // 0.012513.
        ctl->SetFixedSeed(1);
    }
    // A population over the synth's parameter (per-program values).
    void SetUpPopulation() {
        // The list must be filled before Setup runs, since Setup collects its parameters from the
        // clone.
        synth.m_list = {&volts, synth.GetParameters()[0]};
        ctl->SetCloneSynth(&synth);
        ctl->Setup();
    }

    platform::MessageRecorder messages;
    Volts volts;
    Synth synth;
    std::unique_ptr<Ctl_GenProg> ctl;
};

TEST_F(GenProg, FitnessIsMinusTheMeanAbsoluteDifference) {
    EXPECT_EQ(ctl->Fitness(), 0.0f);  // both cleared at construction
    for (size_t i = 0; i < ctl->Latest().size(); ++i) {
        ctl->Latest()[i] = 0.5f;
        // The differences alternate between +0.25 and -0.25, so a mean without absolute values
        // would cancel to 0 instead of giving 0.25.
        ctl->Reference()[i] = i % 2 ? 0.25f : 0.75f;
    }
    EXPECT_FLOAT_EQ(ctl->Fitness(), -0.25f);  // 25600 x 0.25 x 0.0000390625
    // Element 0 was already 0.25 away from 0.5 and is now 10 away, so the sum grows by 9.75, not
    // by 10.
    ctl->Reference()[0] = 10.5f;
    EXPECT_FLOAT_EQ(ctl->Fitness(), -0.25f - 9.75f * 0.0000390625f);
}

TEST_F(GenProg, ColourTableAndScoreColours) {
    EXPECT_EQ(Ctl_GenProg::ColourEntry(0), Rgb(176, 2, 29));
    EXPECT_EQ(Ctl_GenProg::ColourEntry(49), Rgb(242, 229, 28));
    // In the upper half of the table red climbs by 47/50 per entry and wraps modulo 256. Entry 62
    // gives 12764 / 50 = 255, entry 63 gives 12811 / 50 = 256, which becomes 0. Entry 99 likewise
    // has red 290 - 256 = 34.
    EXPECT_EQ(platform::RedOf(Ctl_GenProg::ColourEntry(62)), 255);
    EXPECT_EQ(platform::RedOf(Ctl_GenProg::ColourEntry(63)), 0);
    EXPECT_EQ(Ctl_GenProg::ColourEntry(99), Rgb(((12200 + 47 * 49) / 50) % 256, (11700 + 21 * 49) / 50,
                                                (1400 + 52 * 49) / 50));
    struct Case {
        float score;
        int index;
    };
    // The cases fit a logarithmic scale, 100 x (-log10(-score) - 1), cut off to 0..99. For -0.05
    // that is 100 x 0.301, so 30; -0.0101 gives 99.6, so 99; -0.01 would give 100 and is held at
    // 99. Zero has no logarithm and must still land on 99.
    const Case cases[] = {{-10000.0f, 0}, {-0.1f, 0}, {-0.05f, 30}, {-0.0101f, 99}, {-0.01f, 99},
                          {-1e-9f, 99},   {0.0f, 99}, {-1.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(Ctl_GenProg::ColourIndexOf(c.score), c.index) << c.score;
}

TEST_F(GenProg, SetupListsOnlyParametersWithValuesPerProgramAndStartsFromEmptyLists) {
    SetUpPopulation();
    ASSERT_EQ(ctl->GetParameterList().size(), 1u);
    EXPECT_EQ(ctl->GetParameterList()[0], &volts);
    ASSERT_EQ(ctl->GetValueSets().size(), 1u);
    EXPECT_EQ(ctl->GetValueSets()[0]->Count(), 100);
    EXPECT_EQ(ctl->GetCurrentCandidate(), 0);
    EXPECT_EQ(ctl->GetEvaluationCount(), 0);
    // -10000 is the score of a candidate that has not been tested yet, far below what the
    // evaluations here produce.
    EXPECT_EQ(ctl->Scores(), std::vector<float>(100, -10000.0f));
    // Candidate 0 is in the clone: seed 1's first draw is 41.
    EXPECT_EQ(volts.m_value, "0.012513");
    // Setup has to rebuild its lists; if it appended to them, the same parameter would be bred
    // twice.
    ctl->Setup();  // a second sound start
    EXPECT_EQ(ctl->GetValueSets().size(), 1u);
}

TEST_F(GenProg, TheWindowCornerVisitsColumnsThreeSixNineZero) {
    SetUpPopulation();
    const int expected[][2] = {{3, 0}, {6, 0}, {9, 0}, {0, 3}, {3, 3}, {6, 3}, {9, 3}, {0, 6},
                               {3, 6}, {6, 6}, {9, 6}, {0, 9}, {3, 9}, {6, 9}, {9, 9}, {0, 0}};
    for (const auto& corner : expected) {
        // Breed moves the window before using it, so the first one is at column 3, not 0. From 9 a
        // step goes to 0, not to 12 % 10 = 2, and a column wrap moves the row on by 3. After 16
        // calls the corner is back at the start.
        ctl->Breed();
        EXPECT_EQ(ctl->GetWindowColumn(), corner[0]);
        EXPECT_EQ(ctl->GetWindowRow(), corner[1]);
    }
}

TEST_F(GenProg, WithEqualScoresWorstAndBestAreTheWindowsFirstCell) {
    SetUpPopulation();
    for (int round = 0; round < 40; ++round) {
        ctl->Breed();
        // Nothing is evaluated between rounds, so all scores stay equal and both worst and best
        // are the corner cell. The check therefore holds whether the child or the best is tested
        // next. Cells are numbered along rows of ten.
        EXPECT_EQ(ctl->GetCurrentCandidate(), ctl->GetWindowColumn() + 10 * ctl->GetWindowRow()) << round;
    }
}

// The child always replaces the window's worst cell, from the best and a
// partner within five cells; one time in 32 the best is tested next.
TEST_F(GenProg, TheChildIsAlwaysTheWorst) {
    SetUpPopulation();
    gp_array& values = *ctl->GetValueSets()[0];
    int best_retests = 0;
    for (int round = 0; round < 400; ++round) {
        ctl->SetWindow(0, 0);  // the next window: columns 3-5, rows 0-2
        for (int i = 0; i < 100; ++i) {
            // 37 and 100 share no factor, so the hundred scores are all different, from -1.00 to
            // -1.99, and worst and best are never tied. Adding the round moves them to other cells
            // each time.
            ctl->Scores()[static_cast<size_t>(i)] = -1.0f - static_cast<float>((i * 37 + round) % 100) * 0.01f;
            // Each cell's value is its own number, so a child's value shows which cell it was
            // taken from.
            values.SetDouble(i, i);
        }
        int worst = -1, best = -1;
        for (int c = 3; c <= 5; ++c)
            for (int r = 0; r <= 2; ++r) {
                const int cell = c + 10 * r;
                if (worst < 0 || ctl->Scores()[cell] < ctl->Scores()[worst]) worst = cell;
                if (best < 0 || ctl->Scores()[cell] > ctl->Scores()[best]) best = cell;
            }
        ctl->Breed();
        ASSERT_TRUE(ctl->GetCurrentCandidate() == worst || ctl->GetCurrentCandidate() == best);
        best_retests += ctl->GetCurrentCandidate() == best;
        for (int i = 0; i < 100; ++i) {
            if (i == worst) continue;
            ASSERT_EQ(values.GetDouble(i), i) << "round " << round << " cell " << i;
        }
        const double child = values.GetDouble(worst);
        // The tolerance leaves room for a slight change to the value inherited from a parent.
        const bool near_best = std::fabs(child - best) <= 0.0025;
        bool near_partner = false;
        // Partners may come from columns 3 to 7 and rows 0 to 4, counted from the window's corner.
        for (int m = 0; m < 5; ++m)
            for (int r = 0; r < 5; ++r) near_partner |= std::fabs(child - ((3 + m) % 10 + 10 * r)) <= 0.0025;
        EXPECT_TRUE(near_best || near_partner) << child;
    }
    // One in 32 of 400 rounds is about 12, so the bounds are wide enough to hold for another seed
    // as well.
    EXPECT_GT(best_retests, 2);
    EXPECT_LT(best_retests, 40);
}

TEST_F(GenProg, EvaluationScoresTheCurrentCandidateRanksAndInstallsTheNext) {
    SetUpPopulation();
    for (size_t i = 0; i < ctl->Latest().size(); ++i) ctl->Latest()[i] = 0.01f;
    ctl->EvaluateCandidate();
    EXPECT_FLOAT_EQ(ctl->Scores()[0], -0.01f);
    EXPECT_EQ(ctl->GetEvaluationCount(), 1);
    EXPECT_EQ(ctl->Order()[0], 0);  // the only tested candidate ranks first
    // This is 1 minus the best score over the untested score: 1 - 0.000001 = 0.999999.
    EXPECT_FLOAT_EQ(ctl->GetProgress(), 1.0f - (-0.01f / -10000.0f));
    const int next = ctl->GetCurrentCandidate();
    // The window has moved to column 3, row 0, where all cells are still untested, so the next
    // candidate comes from there and cannot be 0.
    EXPECT_NE(next, 0);
    EXPECT_FALSE(ctl->IsInstalling());  // no engine: the values went at once
    char text[32];
    std::snprintf(text, sizeof text, "%f", ctl->GetValueSets()[0]->GetDouble(next));
    EXPECT_EQ(volts.m_value, text);
}

TEST_F(GenProg, ClicksSelectABandOrCycleTheModes) {
    // Up to x = 90 a click picks a band from its height, y x 256 / 100 rounded down: 50 gives 128
    // and 99 gives 253.
    ctl->OnLButtonDown(90, 50);
    EXPECT_EQ(ctl->GetSelectedBand(), 128);
    ctl->OnLButtonDown(0, 99);
    EXPECT_EQ(ctl->GetSelectedBand(), 253);
    EXPECT_EQ(ctl->GetDisplayMode(), Ctl_GenProg::DM_CURRENT_TEST);
    const int cycle[] = {2, 3, 0, 1};
    for (int expected : cycle) {
        // This is the corner pixel of the <NEXT> area: x = 90 would still select a band and y = 91
        // would be <STOP>.
        ctl->OnLButtonDown(91, 90);
        EXPECT_EQ(ctl->GetDisplayMode(), expected);
    }
    ctl->OnLButtonDown(120, 91);  // "<STOP>"
    EXPECT_EQ(ctl->GetDisplayMode(), 1);
    EXPECT_EQ(ctl->GetSelectedBand(), 253);
    EXPECT_EQ(ctl->GetSize(), (platform::Size{128, 100}));
}

TEST_F(GenProg, WithoutAWireIntoCloneThereIsNoUnit) {
    EXPECT_EQ(ctl->CreateUnitGenerator(), nullptr);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "GenProg needs a synth connected to 'Clone' input");
}

// A hosted plug-in keeps its values per program itself: none of its
// parameters joins the lists, and breeding runs on nothing.
TEST_F(GenProg, AHostedPluginAsTheCloneBreedsWithoutANullSet) {
    // A fatal failure inside a helper only leaves the helper, so the macro is needed to end the
    // test here as well.
    ASSERT_NO_FATAL_FAILURE(test::RequireDpfPlugins());
    std::unique_ptr<Ctl_VST_Plugin> kars(static_cast<Ctl_VST_Plugin*>(FindBuiltInType("VST Plugin")->CreateDocObject()));
    kars->SetPluginFile(test::kKars);
    int with_values = 0;
    std::unique_ptr<GenericIterator<generic_parameter>> it(kars->CreateParameterIterator());
    for (it->First(); !it->IsDone(); it->Next()) {
        if (!it->CurrentItem()->HasPatchValues()) continue;  // the module's plugs
        ++with_values;
        // The parameter reports values per program yet hands out no array, so Setup must test the
        // array itself and not rely on HasPatchValues.
        EXPECT_EQ(it->CurrentItem()->CreatePatchArray(100), nullptr) << it->CurrentItem()->GetName();
    }
    // Without this check the test would pass on a plug-in that offered no such parameters at all.
    ASSERT_GT(with_values, 0);
    ctl->SetCloneSynth(kars.get());
    ctl->Setup();
    EXPECT_TRUE(ctl->GetParameterList().empty());
    EXPECT_TRUE(ctl->GetValueSets().empty());
    for (int i = 0; i < 50; ++i) ctl->EvaluateCandidate();
    EXPECT_EQ(ctl->GetEvaluationCount(), 50);
    // The plug-in is a local and dies before the fixture's ctl, so the pointer to it is cleared
    // while it still exists.
    ctl->SetCloneSynth(nullptr);
}

// ---- the box's pictures ------------------------------------------------------------

std::string Reference(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/modules/genprog/reference/" + name + ".png";
}

class GenProgBox : public GenProg {
protected:
    void Fill() {
        SetUpPopulation();
        for (int f = 0; f < ug_genprog::kFrames; ++f)
            for (int b = 0; b < ug_genprog::kBands; ++b) {
                const size_t i = static_cast<size_t>(f * ug_genprog::kBands + b);
                // The reference is a smooth ramp, rising with the band and fading with the frame,
                // while the latest sound is a repeating pattern. The modes thus have clearly
                // different data to draw.
                ctl->Reference()[i] = static_cast<float>(b) / 256.0f * (1.0f - static_cast<float>(f) / 150.0f);
                ctl->Latest()[i] = static_cast<float>((f * 3 + b) % 97) / 97.0f;
            }
        // Every third candidate gets a score spread along the colour scale, from -0.1 at cell 0 to
        // about -0.05 at cell 30. The others stay untested.
        for (int i = 0; i < 100; i += 3) ctl->Scores()[static_cast<size_t>(i)] = -std::pow(10.0f, -1.0f - i / 100.0f);
        ctl->Scores()[99] = 0.0f;  // a perfect match
        ctl->SetProgress(0.4f);
        ctl->OnLButtonDown(10, 40);  // band 102
    }
    platform::Picture Drawn() {
        platform::Picture picture(128, 100);
        platform::Canvas dc(picture);
        ctl->Draw(dc);
        return picture;
    }
};

// The window that hosts the box reaches it only through the owner-drawn
// operations: they must be the box's own, not the mix-in's defaults.
TEST_F(GenProgBox, TheHostingWindowSizesDrawsAndClicksTheBox) {
    Fill();
    hasOwnerDrawn& owner = *ctl;
    test::RecordingWindow window({128, 100}, OwnerDrawnFont{});
    EXPECT_EQ(owner.GetSize(), (platform::Size{128, 100}));
    platform::Picture through_window(128, 100);
    platform::Canvas dc(through_window);
    owner.Draw(window, dc);
    const platform::Picture direct = Drawn();
    const test::PngDifference difference = test::ComparePictures(through_window.Surface(), direct.Surface());
    EXPECT_TRUE(difference.same_size);
    EXPECT_EQ(difference.differing, 0);
    // Fill left band 102 selected, so reading 128 proves that this click arrived. It comes after
    // both pictures are drawn, so they show the same selection.
    owner.OnLButtonDown(window, 0, 10, 50);
    EXPECT_EQ(ctl->GetSelectedBand(), 128);
}

TEST_F(GenProgBox, EachModeMatchesItsPicture) {
    Fill();
    struct Case {
        int mode;
        const char* name;
        const char* title;
    };
    const Case cases[] = {{0, "population", "Progress"},
                          {1, "current_test", "Current test"},
                          {2, "original", "Original"},
                          {3, "error", "Error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctl->SetDisplayMode(c.mode);
        // A new canvas for each mode keeps its list of drawn texts separate, so index 0 is this
        // mode's title.
        platform::Picture picture(128, 100);
        platform::Canvas dc(picture);
        ctl->Draw(dc);
        ASSERT_GE(dc.DrawnTexts().size(), 3u);
        EXPECT_EQ(dc.DrawnTexts()[0].text, c.title);
        EXPECT_EQ(dc.DrawnTexts()[0].position, (platform::Point{50, 2}));
        EXPECT_EQ(dc.DrawnTexts()[1].text, "<STOP>");
        EXPECT_EQ(dc.DrawnTexts()[2].text, "<NEXT>");
        EXPECT_TRUE(test::MatchesReferencePng(picture.Surface(), Reference(c.name), test::TextLimit(picture.Surface())));
    }
}

TEST_F(GenProgBox, ThePopulationShowsCurrentUntestedAndPerfectCandidates) {
    Fill();
    ctl->SetDisplayMode(0);
    const platform::Picture picture = Drawn();
    auto at = [&](int cell) {
        // Cells are 4 pixels wide and high, starting at (10, 10), and the sample is taken one
        // pixel inside. Cell 30 is read at (11, 23), cell 99 at (47, 47).
        const uint32_t p = picture.GetPixel(10 + (cell % 10) * 4 + 1, 10 + (cell / 10) * 4 + 1);
        return Rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    // Cell 0 also has a score, -0.1, but being the current candidate takes precedence over the
    // score's colour.
    EXPECT_EQ(at(0), Rgb(9, 90, 255));                 // current
    EXPECT_EQ(at(1), Ctl_GenProg::ColourEntry(0));     // untested
    EXPECT_EQ(at(99), Ctl_GenProg::ColourEntry(99));   // perfect
    EXPECT_EQ(at(30), Ctl_GenProg::ColourEntry(Ctl_GenProg::ColourIndexOf(ctl->Scores()[30])));
}

}  // namespace
}  // namespace kv
