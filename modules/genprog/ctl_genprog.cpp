/*
 * Closes a loop between a unit that measures a clone synth and the parameters of that synth, one
 * candidate at a time. CreateUnitGenerator finds the clone and fills the population through Setup;
 * after that, a finished test reaches Refresh, which scores it, breeds, ranks and starts an
 * install. The install writes the values in as many passes as the request ring allows, and its
 * closing message lets the unit test again. The members m_current, m_scores and m_value_sets tie
 * these steps together: a candidate number is the same cell in the scores and in each value set.
 */
#include "modules/genprog/ctl_genprog.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "document/modules/plug2.h"
#include "engine/core/interface_object.h"
#include "engine/core/kv_audio_master.h"
#include "modules/genprog/ug_genprog.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/messages/message_sink.h"

namespace kv {

const RuntimeClass Ctl_GenProg::s_class{"Ctl_GenProg", 1, false, &CreateSerializable<Ctl_GenProg>,
                                        &Ctl_SelfDrawing::s_class};

namespace {

constexpr const char* kNoCloneMessage = "GenProg needs a synth connected to 'Clone' input";
constexpr double kFitnessScale = 0.0000390625;  // 1 / 25600
// A value takes one slot of the engine's request ring (a control's UI
// event 1); one more is kept free, so a value never meets a full ring.
constexpr int kSlotsPerValue = 2;
constexpr platform::COLORREF kWhite = platform::Rgb(255, 255, 255);
constexpr platform::COLORREF kCurrentColour = platform::Rgb(9, 90, 255);
constexpr platform::COLORREF kProgressDone = platform::Rgb(0, 0, 155);
constexpr platform::COLORREF kProgressToGo = platform::Rgb(100, 100, 255);
// Cells are 4 pixels wide, so the ten columns of the population cover x = 10 up to 50.
constexpr int kSquare = 4;
constexpr int kPopulationLeft = 10;
constexpr int kPopulationTop = 10;
constexpr int kProgressRow = 2;
constexpr int kBandColumnLimit = 90;  // clicks at x <= 90 select a band
constexpr int kNextCornerBottom = 90;

// Limits before the conversion, because turning an out-of-range double into an int is undefined.
// The fraction is dropped: 127.9 gives 127.
int Clamp255(double v) {
    if (!(v > 0.0)) return 0;  // NaN too
    return v >= 255.0 ? 255 : static_cast<int>(v);
}

}  // namespace

// Both spectrograms get the same fixed length here. Fitness and the drawing code index one by the
// size of the other, and the unit is later handed raw pointers to their data, so neither may be
// resized while a unit exists.
Ctl_GenProg::Ctl_GenProg(Module_Info* type)
    : Ctl_SelfDrawing(type),
      m_latest(static_cast<size_t>(ug_genprog::kValues), 0.0f),
      m_reference(static_cast<size_t>(ug_genprog::kValues), 0.0f) {
    SetDatatype(DT_ENUM);
}

Ctl_GenProg::~Ctl_GenProg() {
    // The idle list must not go on polling an object that is being destroyed.
    if (m_idle_listed) StopIdleUpdates();
}

CDocOb* Ctl_GenProg::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_GenProg(type); }

// ---- colours --------------------------------------------------------------------

platform::COLORREF Ctl_GenProg::ColourEntry(int i) {
    // Integer arithmetic builds two ramps that meet at entry 50. In the second, red passes 255 at
    // entry 63 (12811 / 50 = 256) and the remainder brings it round to 0, which keeps it within a
    // byte.
    i = std::clamp(i, 0, kPopulation - 1);
    if (i < 50) return platform::Rgb((8800 + 68 * i) / 50, (100 + 232 * i) / 50, (1450 - i) / 50);
    const int j = i - 50;
    return platform::Rgb(((12200 + 47 * j) / 50) % 256, (11700 + 21 * j) / 50, (1400 + 52 * j) / 50);
}

int Ctl_GenProg::ColourIndexOf(float score) {
    // A perfect score (0) would take the logarithm of 0: it is the best
    // colour. The index is limited before it becomes an integer.
    if (!(score < 0.0f)) return score >= 0.0f ? kPopulation - 1 : 0;
    // One decade of score spans the whole table: -0.1 gives 0, -0.05 gives 30 and -0.01 gives 100,
    // which the limit below turns into 99. An untested score of -10000 gives -500 and so takes
    // entry 0.
    const double v = (std::log10(-static_cast<double>(score)) + 1.0) * -100.0;
    if (!(v > 0.0)) return 0;
    if (v >= kPopulation - 1) return kPopulation - 1;
    return static_cast<int>(v);
}

// ---- sound start and stop ----------------------------------------------------------

ug_base* Ctl_GenProg::CreateUnitGenerator() {
    // Looked up afresh at each start, since the wiring may have changed. It has to be settled
    // before Setup, which walks the parameters of this synth.
    m_clone = nullptr;
    if (CPlug2* clone_in = FindPlugByName("Clone"))
        if (CPlug2* source = clone_in->GetConnectedPlug()) m_clone = source->GetOwner();
    if (!m_clone) {
        platform::MessageBox(kNoCloneMessage, "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::None);
        return nullptr;
    }
    ug_base* unit = Ctl_SelfDrawing::CreateUnitGenerator();
    auto* genprog = dynamic_cast<ug_genprog*>(unit);
    if (!genprog) return unit;
    genprog->SetArrays(m_latest.data(), m_reference.data());
    // Refresh compares this with the unit's own count, so it starts over together with the new
    // unit.
    m_scored_tests = 0;
    CPlug2* mode = FindPlugByName("Mode");
    // A missing "Mode" plug counts as Program mode. In the other mode no population is made here.
    if (!mode || mode->GetValueText() != "1") Setup();
    return unit;
}

void Ctl_GenProg::ForgetUnitGenerator() {
    Ctl_SelfDrawing::ForgetUnitGenerator();
    if (m_idle_listed) {
        // The flag drops before the call, so the destructor will not stop the updates a second
        // time.
        m_idle_listed = false;
        StopIdleUpdates();
    }
    m_installing = false;
    // The clone's parameters may go with the next edit: no pointer to them
    // outlives the engine.
    ClearLists();
    m_clone = nullptr;
}

void Ctl_GenProg::ClearLists() {
    m_value_sets.clear();
    m_parameters.clear();
    m_install_next = 0;
}

// Fills m_parameters and m_value_sets in step, so entry n of one belongs to entry n of the other.
// The generator is seeded before Randomise draws from it, which makes a run with a fixed seed
// repeatable.
void Ctl_GenProg::Setup() {
    // Each sound start begins from empty lists: values of an earlier start
    // would otherwise be applied a second time, and its pointers kept.
    ClearLists();
    if (m_fixed_seed)
        m_random.Seed(*m_fixed_seed);
    else
        m_random.SeedFromClock();
    if (m_clone) {
        std::unique_ptr<GenericIterator<generic_parameter>> it(m_clone->CreateParameterIterator());
        for (it->First(); !it->IsDone(); it->Next()) {
            generic_parameter* parameter = it->CurrentItem();
            if (!parameter || !parameter->HasPatchValues()) continue;
            // A parameter that cannot give an array (a hosted plug-in's
            // keeps its values per program itself) is left out of both
            // lists, so no set is ever empty.
            std::unique_ptr<gp_array> values = parameter->CreatePatchArray(kPopulation);
            if (!values) continue;
            values->SetRandom(&m_random);
            m_parameters.push_back(parameter);
            m_value_sets.push_back(std::move(values));
        }
    }
    m_order.resize(kPopulation);
    for (int i = 0; i < kPopulation; ++i) m_order[static_cast<size_t>(i)] = i;
    // The untested score lies below any ordinary result, so Rank puts untested cells last and
    // Breed picks them first as the worst. It is still above the -20000 where Breed starts its
    // search for the best, so a window of untested cells yields a valid best cell.
    m_scores.assign(kPopulation, kUntestedScore);
    for (auto& values : m_value_sets) values->Randomise();
    m_evaluations = 0;
    m_current = 0;
    m_progress = 0.0f;
    // The engine does not run yet: the values reach the clone's units as
    // they are made (or when they open), so nothing waits on the ring.
    for (auto& values : m_value_sets) values->ApplyToParameter(m_current);
}

// ---- scoring and breeding -----------------------------------------------------------

float Ctl_GenProg::Fitness() const {
    // Summed in double, as many small differences would lose precision in a float. A total
    // difference of 256 gives -0.01.
    double sum = 0.0;
    for (size_t i = 0; i < m_latest.size(); ++i) sum += std::fabs(static_cast<double>(m_latest[i]) - m_reference[i]);
    return static_cast<float>(-sum * kFitnessScale);
}

void Ctl_GenProg::Refresh() {
    auto* unit = dynamic_cast<ug_genprog*>(m_unit);
    if (unit && !m_order.empty()) {
        // Each finished clone test is scored once; the reference capture
        // and a refresh with no new test only redraw.
        const uint32_t finished = unit->FinishedCloneTests();
        // While an install is running the count is left unrecorded, so a later refresh still sees
        // the difference. Recording it before the evaluation keeps the same test from being scored
        // twice.
        if (finished != m_scored_tests && !m_installing) {
            m_scored_tests = finished;
            EvaluateCandidate();
        }
    }
    Redraw();
}

void Ctl_GenProg::EvaluateCandidate() {
    if (m_order.empty()) return;
    // The score must be stored before Breed, which moves m_current on to the next candidate.
    m_scores[static_cast<size_t>(m_current)] = Fitness();
    ++m_evaluations;
    Breed();
    Rank();
    m_installing = true;
    m_install_next = 0;
    ContinueInstall();
}

// Picks the cells by tournament inside the window and leaves the next candidate to install in
// m_current. The replaced cell keeps its old score until its new values have been tested.
void Ctl_GenProg::Breed() {
    const int rows = Rows();
    const int old_column = m_column_start;
    m_column_start += 3;
    // From 0 the columns run 3, 6, 9 and back to 0, and each return moves the rows on by 3 in the
    // same pattern. A window at column 9 covers columns 9, 0 and 1, because the cell indices below
    // wrap round.
    if (old_column + 3 > rows) {
        m_column_start = 0;
        m_row_start += 3;
        if (m_row_start > 10) m_row_start = 0;
    }
    int worst = -1;
    int best = -1;
    float worst_score = 1.0f;
    float best_score = -20000.0f;
    for (int c = 0; c < 3; ++c) {
        const int column = (m_column_start + c) % kColumns;
        for (int r = 0; r < 3; ++r) {
            const int row = (m_row_start + r) % rows;
            const int cell = column + row * kColumns;
            const float score = m_scores[static_cast<size_t>(cell)];
            // Strict comparisons let the first cell win a tie. In a window where all scores are
            // equal, worst and best are therefore the same cell.
            if (score < worst_score) {
                worst_score = score;
                worst = cell;
            }
            if (score > best_score) {
                best_score = score;
                best = cell;
            }
        }
    }
    // Scores always lie below 1.0 and above -20000; a window of others
    // (never made by Fitness) falls back on its first cell.
    const int first = m_column_start % kColumns + (m_row_start % rows) * kColumns;
    if (worst < 0) worst = first;
    if (best < 0) best = first;
    m_current = worst;
    // Each draw advances the generator, including these two whose results are dropped. Changing
    // their number or order changes all later choices for a given seed.
    m_random.Next();
    m_random.Next();
    const int m = m_random.Next();
    const int r = m_random.Next();
    const int u = m_random.Next();
    // The partner comes from a 5 x 5 area with the same corner as the window, so it can lie
    // outside the nine cells compared above and can also be the best or the worst itself.
    const int partner = (m_column_start + m % 5) % kColumns + ((m_row_start + r % 5) % rows) * kColumns;
    // The low five bits are zero for one value in 32. The crossover into the worst cell still
    // takes place then, but the best is the one installed, and its stored score is replaced by the
    // new result.
    if ((u & 31) == 0) m_current = best;
    for (auto& values : m_value_sets) values->Crossover(worst, best, partner);
}

void Ctl_GenProg::Rank() {
    if (m_order.size() != static_cast<size_t>(kPopulation)) return;
    // Highest score first; equal scores keep their order.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        return m_scores[static_cast<size_t>(a)] > m_scores[static_cast<size_t>(b)];
    });
    const float best = m_scores[static_cast<size_t>(m_order[0])];
    const float at80 = m_scores[static_cast<size_t>(m_order[kPopulation * 80 / 100])];
    // With a best score of -0.02 and -0.1 at place 80 the result is 0.8; equal scores give 0. A
    // zero at place 80 means a perfect score there, and the test avoids dividing by it.
    m_progress = at80 != 0.0f ? 1.0f - best / at80 : 1.0f;
}

// ---- installing a candidate -----------------------------------------------------------

bool Ctl_GenProg::ContinueInstall() {
    // Can be entered repeatedly: m_install_next remembers the first value not yet written, so each
    // call goes on where the last one stopped. Without a running engine there is no ring to wait
    // for, and all values go out in one pass.
    if (!m_installing) return false;
    KvAudioMaster* master = m_unit ? m_unit->m_master : nullptr;
    const bool ring = master && master->IsRunning();
    bool waiting = false;
    while (m_install_next < m_value_sets.size()) {
        if (ring && master->FreeRingSlots() < kSlotsPerValue) {
            waiting = true;
            break;
        }
        m_value_sets[m_install_next++]->ApplyToParameter(m_current);
    }
    // The closing message needs a slot of its own. If the ring has none left, the install stays
    // open although all values are written, and a later poll sends only the message.
    if (!waiting && ring && master->FreeRingSlots() < 1) waiting = true;
    if (!waiting) {
        // Cleared before the message goes out, so the result of the test it starts can be scored.
        m_installing = false;
        PostToUnitGenerators(ug_genprog::kUiNextCandidate, 0);
        return false;
    }
    if (!m_idle_listed) {
        // Listed before the call, which polls once at once.
        m_idle_listed = true;
        // The immediate poll enters this method again through IdleUpdate. With the flag already
        // set, that inner call cannot start the updates a second time.
        StartIdleUpdates();
    }
    return true;
}

bool Ctl_GenProg::IdleUpdate() {
    const bool more = ContinueInstall();
    // Returning false ends the polling, so the flag must follow it; otherwise the next install
    // that has to wait would not list the object again.
    if (!more) m_idle_listed = false;
    return more;
}

// ---- the box ------------------------------------------------------------------------

void Ctl_GenProg::Draw(platform::Canvas& dc) {
    // Made at the first drawing and then kept, so an object that is never shown needs no font.
    if (!m_font) m_font = std::make_unique<platform::Font>("DejaVu Sans Mono", 10);
    const int saved = dc.SaveDC();
    dc.FillSolidRect(platform::Rect{0, 0, kWidth, kHeight}, platform::Rgb(0, 0, 0));
    dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kWhite});
    dc.SelectFont(m_font.get());
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.SetTextColor(kWhite);
    dc.SetBkMode(platform::TRANSPARENT);

    const char* title = "";
    switch (m_display_mode) {
        case DM_POPULATION:
            title = "Progress";
            // Before Setup has run the lists are empty, and only the title and the corner labels
            // appear.
            if (m_order.size() == static_cast<size_t>(kPopulation) && m_scores.size() == m_order.size()) {
                for (int i = 0; i < kPopulation; ++i) {
                    const int x = kPopulationLeft + (i % kColumns) * kSquare;
                    const int y = kPopulationTop + (i / kColumns) * kSquare;
                    const platform::COLORREF colour =
                        i == m_current ? kCurrentColour : ColourEntry(ColourIndexOf(m_scores[static_cast<size_t>(i)]));
                    dc.FillSolidRect(platform::Rect{x, y, x + kSquare, y + kSquare}, colour);
                }
                int x = kWidth;
                // The bar is drawn from the right edge leftwards. A progress of 0.8 puts the
                // boundary at 25.6, so columns down to 26 take the first colour and the rest the
                // second, with a gap at every tenth pixel.
                const double done_edge = (1.0 - m_progress) * kWidth;
                for (; x > done_edge && x >= 0; --x)
                    if (x % 10 != 0) dc.SetPixel(x, kProgressRow, kProgressDone);
                for (; x >= 0; --x)
                    if (x % 10 != 0) dc.SetPixel(x, kProgressRow, kProgressToGo);
            }
            break;
        case DM_CURRENT_TEST:
            title = "Current test";
            DrawSpectrogram(dc, m_latest);
            DrawBandCurve(dc, false);
            break;
        case DM_ORIGINAL:
            title = "Original";
            DrawSpectrogram(dc, m_reference);
            DrawBandCurve(dc, false);
            break;
        default:
            title = "Error";
            DrawError(dc);
            DrawBandCurve(dc, true);
            break;
    }
    dc.TextOut(50, 2, title);
    dc.TextOut(90, 90, "<STOP>");
    dc.TextOut(90, 10, "<NEXT>");
    dc.RestoreDC(saved);
}

void Ctl_GenProg::DrawSpectrogram(platform::Canvas& dc, const std::vector<float>& values) {
    for (int f = 0; f < ug_genprog::kFrames; ++f) {
        for (int b = 0; b < ug_genprog::kBands; ++b) {
            const int h = Clamp255(values[static_cast<size_t>(f * ug_genprog::kBands + b)] * 255.0);
            // Green peaks at middle levels and blue grows with the square: a level of 128 gives
            // (128, 63, 64) and 255 gives (255, 0, 255). Several bands share a pixel row, where
            // the last one drawn stays: bands 0, 1 and 2 all land on row 0.
            dc.SetPixel(f + 1, b * 100 / 256, platform::Rgb(h, (255 - h) * h / 255, h * h / 255));
        }
    }
}

void Ctl_GenProg::DrawError(platform::Canvas& dc) {
    for (int f = 0; f < ug_genprog::kFrames; ++f) {
        for (int b = 0; b < ug_genprog::kBands; ++b) {
            const size_t i = static_cast<size_t>(f * ug_genprog::kBands + b);
            const int g = Clamp255(std::fabs(static_cast<double>(m_latest[i]) - m_reference[i]) * 255.0);
            // Frames are spread over the width of the box, so frame 50 lands on x = 64 and some
            // columns between frames stay black.
            dc.SetPixel(kWidth * f / 100, b * 100 / 256, platform::Rgb(g, g, 0));
        }
    }
}

void Ctl_GenProg::DrawBandCurve(platform::Canvas& dc, bool error) {
    const std::vector<float>& values = m_display_mode == DM_ORIGINAL ? m_reference : m_latest;
    dc.MoveTo(0, 100);
    for (int f = 0; f < ug_genprog::kFrames; ++f) {
        const size_t i = static_cast<size_t>(f * ug_genprog::kBands + m_selected_band);
        const double v = error ? std::fabs(static_cast<double>(m_latest[i]) - m_reference[i]) : values[i];
        // NaN is replaced first because clamp would let it through to the integer conversion.
        // Levels above 100 are kept up to 255, which carries the line above the top edge; a value
        // of 0.25 is drawn at y = 75.
        const double level = std::clamp(std::isnan(v) ? 0.0 : v * 100.0, 0.0, 255.0);
        dc.LineTo(kWidth * f / 100, static_cast<int>(std::trunc(100.0 - level)));
    }
}

void Ctl_GenProg::OnLButtonDown(int x, int y) {
    // The 100 rows are stretched over the bands, so y = 50 selects band 128, and the clamp catches
    // presses at or beyond the lower edge.
    if (x <= kBandColumnLimit)
        m_selected_band = std::clamp(static_cast<int>(std::trunc(y * 256.0 / 100.0)), 0, ug_genprog::kBands - 1);
    else if (y <= kNextCornerBottom)
        m_display_mode = (m_display_mode + 1) % 4;
    Redraw();
}

}  // namespace kv
