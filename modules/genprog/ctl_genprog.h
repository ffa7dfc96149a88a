#pragma once
// The document object of "GenProg": tunes a clone synth's parameters so
// that its sound matches a reference synth's. Its unit (ug_genprog) records
// a spectrogram of each test note; this object keeps a population of 100
// candidate parameter sets on a 10 x 10 torus, scores each clone test
// against the reference spectrogram, breeds the next candidate (a
// steady-state genetic algorithm over a moving 3 x 3 window), writes it
// into the clone's parameters and tells the unit to test again. It draws
// the population, the spectrograms and their difference in a 128 x 100 box
// (shown in the structure view only).
//
// GUI thread. The spectrograms are written by the unit on the audio thread
// while a test runs; this object reads them after the refresh that ends a
// test, while the unit waits for UI event 3.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "modules/controls/ctl_self_drawing.h"
#include "platform/canvas/colour.h"
#include "platform/canvas/geometry.h"
#include "parameters/gp_array.h"
#include "parameters/gp_random.h"

namespace kv {

namespace platform {
class Canvas;
class Font;
}  // namespace platform

class ug_genprog;

class Ctl_GenProg : public Ctl_SelfDrawing {
public:
    // "Ctl_GenProg", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kPopulation = 100;
    static constexpr int kColumns = 10;
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 100;
    static constexpr float kUntestedScore = -10000.0f;
    enum DisplayMode { DM_POPULATION = 0, DM_CURRENT_TEST = 1, DM_ORIGINAL = 2, DM_ERROR = 3 };

    // Datatype DT_ENUM (its value is not used), display mode 1, both
    // spectrograms cleared, the colour table built.
    explicit Ctl_GenProg(Module_Info* type = nullptr);
    ~Ctl_GenProg() override;
    // The module-type table's document creator for "GenProg"; null when
    // allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // Sound start: the clone synth is the module that owns the plug wired
    // into "Clone". Without one: the message "GenProg needs a synth
    // connected to 'Clone' input" and no unit. Otherwise the unit gets both
    // spectrograms and, in Program mode ("Mode" not "1"), a fresh random
    // population is set up and candidate 0 is written into the clone.
    ug_base* CreateUnitGenerator() override;
    // Sound stop: the lists of the clone's parameters go with the engine.
    void ForgetUnitGenerator() override;
    // From the refresh queue: a clone test finished since the last one
    // scored (Program mode) is scored and the next candidate installed;
    // then the box is redrawn.
    void Refresh() override;
    // The document object's spare hook: EvaluateCandidate.
    void ReservedHookA(int) override { EvaluateCandidate(); }
    // Polled while a candidate's values wait for room in the engine's
    // request ring: true while some still wait.
    bool IdleUpdate() override;

    // Walks the clone's parameters: each that keeps values per program and
    // makes a value array joins the lists; a fresh random population,
    // untested scores, candidate 0 written into the clone.
    void Setup();
    // Scores the current candidate, breeds, ranks, and installs the next
    // candidate; UI event 3 follows its last value.
    void EvaluateCandidate();
    // Minus the mean absolute difference of the two spectrograms: 0 is a
    // perfect match, higher is better.
    float Fitness() const;
    // Moves the window, picks the worst, best and a partner cell, and
    // crosses best and partner into the worst, which is tested next (one
    // time in 32 the best is retested instead).
    void Breed();
    // Sorts the order array by score, highest first, and sets the progress
    // from the best score and the score at 80 % of the order.
    void Rank();

    // ---- the box (drawn by the owner-drawn window that hosts it) ----

    platform::Size GetSize() const { return platform::Size{kWidth, kHeight}; }
    void Draw(platform::Canvas& dc);
    // The owner-drawn window that hosts the box asks through these.
    platform::Size GetSize() override { return platform::Size{kWidth, kHeight}; }
    void Draw(OwnerDrawnWindow& /*window*/, platform::Canvas& dc) override { Draw(dc); }
    void OnLButtonDown(OwnerDrawnWindow& /*window*/, unsigned /*flags*/, int x, int y) override {
        OnLButtonDown(x, y);
    }
    // A button press at (x, y) in the box: left part (x <= 90) selects the
    // band under the mouse; the "<NEXT>" corner cycles the display mode;
    // the "<STOP>" corner does nothing. The box is redrawn.
    void OnLButtonDown(int x, int y);

    // ---- state, read by the box and by tests ----

    static platform::COLORREF ColourEntry(int index);
    // The colour table entry a score draws in, 0..99 (a perfect score 99).
    static int ColourIndexOf(float score);
    int GetDisplayMode() const { return m_display_mode; }
    void SetDisplayMode(int mode) { m_display_mode = ((mode % 4) + 4) % 4; }
    int GetSelectedBand() const { return m_selected_band; }
    float GetProgress() const { return m_progress; }
    void SetProgress(float progress) { m_progress = progress; }
    int GetCurrentCandidate() const { return m_current; }
    int GetEvaluationCount() const { return m_evaluations; }
    int GetWindowColumn() const { return m_column_start; }
    int GetWindowRow() const { return m_row_start; }
    void SetWindow(int column, int row) {
        m_column_start = column;
        m_row_start = row;
    }
    CUG* GetCloneSynth() const { return m_clone; }
    // Set-up without a sound start (tests, tools): the synth Setup walks.
    void SetCloneSynth(CUG* clone) { m_clone = clone; }
    const std::vector<generic_parameter*>& GetParameterList() const { return m_parameters; }
    const std::vector<std::unique_ptr<gp_array>>& GetValueSets() const { return m_value_sets; }
    std::vector<float>& Scores() { return m_scores; }
    const std::vector<int>& Order() const { return m_order; }
    std::vector<float>& Latest() { return m_latest; }
    std::vector<float>& Reference() { return m_reference; }
    gp_random& Random() { return m_random; }
    // Tests: each set-up seeds the generator with this value instead of
    // the clock.
    void SetFixedSeed(std::optional<uint32_t> seed) { m_fixed_seed = seed; }
    // A candidate's values are still on their way to the clone.
    bool IsInstalling() const { return m_installing; }

private:
    // Writes the current candidate's values into the clone, only while the
    // engine's request ring has room, continuing from the idle list; UI
    // event 3 goes last. True while values still wait.
    bool ContinueInstall();
    void ClearLists();
    void DrawSpectrogram(platform::Canvas& dc, const std::vector<float>& values);
    void DrawError(platform::Canvas& dc);
    void DrawBandCurve(platform::Canvas& dc, bool error);
    int Rows() const { return kPopulation / kColumns; }

    std::vector<float> m_latest;
    std::vector<float> m_reference;
    float m_progress = 0.0f;
    int m_display_mode = DM_CURRENT_TEST;
    CUG* m_clone = nullptr;
    std::vector<generic_parameter*> m_parameters;
    std::vector<std::unique_ptr<gp_array>> m_value_sets;
    std::vector<int> m_order;
    std::vector<float> m_scores;
    int m_current = 0;
    int m_evaluations = 0;
    int m_selected_band = 0;
    int m_column_start = 0;
    int m_row_start = 0;
    gp_random m_random;
    std::optional<uint32_t> m_fixed_seed;
    // The unit's count of finished clone tests that was scored last.
    uint32_t m_scored_tests = 0;
    bool m_installing = false;
    size_t m_install_next = 0;
    bool m_idle_listed = false;
    std::unique_ptr<platform::Font> m_font;
};

}  // namespace kv
