#pragma once
// The display modules in a real document run through the real master: a
// test source whose output the test scripts while the engine runs (a
// function of the sample time, streaming or static), the built-in display
// types, and a stand-in for the window a self-drawing control paints into.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "document/modules/owner_drawn_window.h"
#include "engine/core/uplug.h"
#include "tests/modules/controls/controls_fixture.h"
#include "tests/modules/support/recording_window.h"

namespace kv::test {

// Writes fn(sample time) to "Signal Out". Streaming sources announce
// ST_RUN; static ones a one-off change each time the test sets them (the
// samples still follow fn, so a test can make a source that lies about its
// state).
class ScriptedSource : public ug_base {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ScriptedSource(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
    }
    void Open() override {
        ug_base::Open();
        SET_PROCESS(&ScriptedSource::ProcessWrite);
    }
    // Test thread, between blocks: the next sample on follows fn.
    void Stream(std::function<float(uint32_t)> fn) {
        m_fn = std::move(fn);
        m_state = ST_RUN;
        m_announce = true;
    }
    void Hold(float value) { HoldLying([value](uint32_t) { return value; }); }
    // Static by its state, fn by its samples.
    void HoldLying(std::function<float(uint32_t)> fn) {
        m_fn = std::move(fn);
        m_state = ST_ONE_OFF;
        m_announce = true;
    }
    void ProcessWrite(int offset, int n) {
        for (int i = 0; i < n; ++i) m_out[offset + i] = m_fn(m_clock + static_cast<uint32_t>(i));
        if (m_announce) {
            m_announce = false;
            GetPlug(0)->TransmitState(m_clock, m_state);
        }
    }

    float* m_out = nullptr;
    std::function<float(uint32_t)> m_fn = [](uint32_t) { return 0.0f; };
    state_type m_state = ST_ONE_OFF;
    bool m_announce = true;
};

// A client area of a given size whose skin has one grey font for every
// category.
class FakeOwnerDrawnWindow : public RecordingWindow {
public:
    FakeOwnerDrawnWindow(int w, int h) : RecordingWindow({w, h}, {"DejaVu Sans Mono", 10, 0xC0C0C0}) {}
};

// A document with one display module fed by scripted sources, at 44100 Hz.
struct DisplayRig {
    // type: the built-in type's name; inputs: the display's input plugs,
    // each fed by a source of its own.
    DisplayRig(const ControlTypes& types, Module_Info* source_type, const char* type,
               std::vector<const char*> inputs, float sample_rate = 44100.0f)
        : d(types, sample_rate) {
        display = static_cast<CControl*>(d.root->AddChild(FindBuiltInType(type)->CreateDocObject()));
        for (const char* input : inputs) {
            CUG* source = d.Add(source_type);
            EXPECT_NE(source->FindPlugByName("Signal Out")->ConnectTo(display->FindPlugByName(input)), nullptr)
                << input;
            source_modules.push_back(source);
        }
    }
    void Start() {
        d.Start();
        for (CUG* module : source_modules) {
            sources.push_back(dynamic_cast<ScriptedSource*>(module->GetUnit()));
            ASSERT_NE(sources.back(), nullptr);
        }
    }
    template <class Unit>
    Unit* UnitAs() {
        return dynamic_cast<Unit*>(display->GetUnit());
    }

    EngineControlDocument d;
    CControl* display = nullptr;
    std::vector<CUG*> source_modules;
    std::vector<ScriptedSource*> sources;
};

}  // namespace kv::test
