// With the editor open, a slider moved by its MIDI controller on the audio
// thread reaches a visual watching it through the refresh queue: the audio
// thread queues the slider's document object (the queue's PushOnce, which
// is lock-free), allocates nothing and takes no lock; the editor's next idle
// refreshes the object, the watcher hears the new value and paints again.
// The counter replaces operator new for the whole process, so this is its
// own program; it runs under Xvfb.
#include <gtest/gtest.h>

#include "tests/engine/support/alloc_counter.h"

#include <chrono>
#include <string>
#include <thread>

#include "document/containers/control.h"
#include "gui/view/korvane_view_vst.h"
#include "gui/view/my_view.h"
#include "gui/visuals/paint_object.h"
#include "parameters/param_watcher.h"
#include "platform/vst2/vst_event_list.h"
#include "plugin/kv_vst_editor.h"
#include "tests/document/support/module_plugs.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;
using test::g_allocations;
using test::g_counting;
using test::g_lock_calls;

intptr_t InProcessHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A small visual over the slider's frame that shows the slider's value:
// it notes every value it hears and asks to be painted again.
class ValueWatcher : public CPaintObject, public ParamWatcher {
public:
    explicit ValueWatcher(generic_parameter* parameter) : m_parameter(parameter) { m_rect = {62, 42, 72, 52}; }
    ~ValueWatcher() override {
        SetParameter(nullptr);
        Close();
    }
    void OnValueChanged() override {
        ++changes;
        seen = m_parameter->GetValueText();
        Invalidate();
    }
    void Paint(platform::Canvas& dc) override {
        ++draws;
        CPaintObject::Paint(dc);
    }

    int changes = 0;
    int draws = 0;
    std::string seen;

private:
    generic_parameter* m_parameter;
};

TEST(KvVstEditorSteadyState, AControllerMovedSliderReachesAWatchingVisualWithoutAllocatingOrLocking) {
    ASSERT_EQ(test::ProbeAllocationCount(), 1);
    ASSERT_EQ(test::ProbeLockCount(), 1);
    test::HostWindow host(400, 300);
    KV_REQUIRE_DISPLAY(host);

    test::PluginFolder folder;
    AttachModuleDatabase("/tmp/kv-vst-editor-alloc-test/");
    test::Bytes document;
    {
        // Host MIDI -> "MIDI Automator", which routes controller 7 to the
        // slider "Level" (0 .. 10 V), out to the host.
        test::PluginPatch patch("Watched");
        CUG* automator = patch.Add("MIDI Automator", "Automator");
        patch.FromHost(automator, "MIDI In");
        CUG* slider = patch.Add("Slider", "Level");
        slider->SetRect(VIEW_PANEL, Rect{60, 40, 100, 80});
        test::PlugOf(slider, "MIDI Controller ID")->SetValueText("7");
        test::PlugOf(patch.plugin, "MIDI Automation")->SetValueText("1");
        patch.ToHost(slider, "Signal Out");
        slider->SetName("Level");  // the wire to the host named it after the host's pin
        patch.Document().SetPanelSize(300, 200);
        document = patch.Write();
    }
    test::InProcessEffect effect;
    ASSERT_NO_FATAL_FAILURE(effect.Open(&InProcessHost, folder.Install("Watched", document), 48000.0f, 64));
    effect.Resume();
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    auto& editor = *static_cast<kv_vst_editor*>(effect.Effect().getEditor());

    auto* control = dynamic_cast<CControl*>(effect.Module("Level"));
    ASSERT_NE(control, nullptr);
    auto* content = dynamic_cast<CMyView*>(editor.View()->GetContent());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->FindChildOf(control), nullptr);
    // Over the slider's frame, in front of it.
    auto* watcher = new ValueWatcher(control);
    content->AddOwnedChild(watcher, true);
    watcher->Open();
    watcher->SetParameter(static_cast<generic_parameter*>(control));
    ASSERT_EQ(watcher->changes, 1);  // the value it shows from the start

    vst_event_list events(16);
    test::Channels out(effect.Effect().getAeffect()->numOutputs, 64);
    auto block = [&](int controller_value) {
        events.Clear();
        if (controller_value >= 0) events.AddMidi(3, 0xB0, 7, uint8_t(controller_value));
        effect.Dispatch(effProcessEvents, 0, 0, events.Events());
        effect.Effect().getAeffect()->processReplacing(effect.Effect().getAeffect(), nullptr, out.Ptr(), 64);
    };
    auto idle = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            effect.Dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Warm up: every path runs once, the refresh included.
    for (int i = 0; i < 50; ++i) block(i % 2 == 0 ? 0 : 64);
    idle(5);
    block(0);
    for (int i = 0; i < 40; ++i) block(-1);
    idle(5);
    ASSERT_EQ(watcher->seen, "0.000");

    const int changes_before = watcher->changes;
    const int draws_before = watcher->draws;
    g_allocations = 0;
    g_lock_calls = 0;
    g_counting = true;
    for (int i = 0; i < 200; ++i) block(i % 10 == 0 ? (i * 13) % 128 : -1);
    block(127);
    for (int i = 0; i < 40; ++i) block(-1);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(g_lock_calls.load(), 0);
    // Nothing reached the visual before the GUI thread's idle.
    EXPECT_EQ(watcher->changes, changes_before);

    for (int i = 0; i < 200 && watcher->changes == changes_before; ++i) idle(1);
    EXPECT_GT(watcher->changes, changes_before);
    EXPECT_EQ(watcher->seen, "10.00");
    EXPECT_EQ(control->GetValueText(), "10.00");
    // The invalidation reaches the server and comes back as an expose.
    for (int i = 0; i < 200 && watcher->draws == draws_before; ++i) idle(1);
    EXPECT_GT(watcher->draws, draws_before);

    effect.Dispatch(effEditClose);
    effect.Close();
    ReleaseModuleDatabase();
}

}  // namespace
}  // namespace kv
