#pragma once
// Documents for the document-file tests: a document that records what it is
// told, sample patches and header values, and a skin block.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/document/file/skin_block_writer.h"

namespace kv::test {

// The plug-in's document, recording the modified flag and view requests.
class RecordingDoc : public CKorvaneDocVST {
public:
    explicit RecordingDoc(ApplicationContext* app = nullptr) : CKorvaneDocVST(app) {}
    void SetModifiedFlag(bool modified) override { modified_calls.push_back(modified); }
    void OpenView(CDocOb* object, int view_kind, const std::string&, int) override {
        opened_views.push_back({object, view_kind});
    }
    std::vector<bool> modified_calls;
    std::vector<std::pair<CDocOb*, int>> opened_views;
};

// A root "Main" holding the plug-in container "Synth" (with its IO
// module), a source and a sink wired twice, and an inner module inside the
// plug-in container wired from the container's IO module.
inline CContainer* SamplePatch(const ContainerTypes& t) {
    CContainer* root = NewContainer(t);
    root->SetName("Main");
    CContainer* synth = root->AddChild(NewContainer(t));
    synth->SetName("Synth");
    CUG* source = root->AddChild(new CUG(t.source));
    source->SetName("Source");
    CUG* sink = root->AddChild(new CUG(t.sink));
    sink->SetName("Sink");
    CUG* inner = synth->AddChild(new CUG(t.sink));
    inner->SetName("Inner");
    EXPECT_NE(PlugOf(source, "Double Out")->ConnectTo(PlugOf(sink, "Double In")), nullptr);
    EXPECT_NE(PlugOf(source, "Audio Out")->ConnectTo(PlugOf(sink, "Audio In")), nullptr);
    EXPECT_NE(synth->GetIoModule()->GetPlug(0)->ConnectTo(PlugOf(inner, "Audio In")), nullptr);
    synth->SetProgramNameAt(2, "Bright");
    return root;
}

// Every header field away from its default.
inline void SetSampleHeader(CKorvaneDocBase& doc) {
    doc.SetDescription("A patch");
    doc.SetHeaderFlag(true);
    doc.SetEditAllowed(false);
    doc.SetNeedPrivateCopy(true);
    doc.SetPluginIdText("KvSy");
    doc.SetText2("two");
    doc.SetFlag3(true);
    doc.SetText3("three");
    doc.SetCanMono(false);
    doc.SetPanelSize(640, 480);
    doc.SetPluginFlags(PF_SYNTH | PF_STEREO_PAIRS | 0x100);
    doc.SetProgramCount(32);
    doc.SetText4("four");
    doc.SetText5("five");
    doc.SetProduct("Korvane Synth");
}

struct HeaderSnapshot {
    std::string description;
    bool header_flag, edit_allowed, private_copy;
    std::string plugin_id, text2;
    bool flag3;
    std::string text3;
    bool can_mono, has_panel_size;
    int32_t panel_width, panel_height, plugin_flags, program_count;
    std::string text4, text5, product;
    int32_t has_skins, file_version;
    bool operator==(const HeaderSnapshot&) const = default;
};

inline HeaderSnapshot HeaderOf(CKorvaneDocBase& d) {
    return {d.GetDescription(), d.GetHeaderFlag(),   d.IsEditAllowed(), d.GetNeedPrivateCopy(),
            d.GetPluginIdText(), d.GetText2(),       d.GetFlag3(),               d.GetText3(),
            d.GetCanMono(),      d.HasPanelSize(),   d.GetPanelWidth(),          d.GetPanelHeight(),
            d.GetPluginFlags(),  d.GetProgramCount(), d.GetText4(),              d.GetText5(),
            d.GetProduct(),      d.GetHasSkins(),    d.GetFileVersion()};
}

// Two skins named alike (case aside) and a third: the second is dropped on
// reading. Keep the writer alive as long as the storing archive.
struct SampleSkins {
    SkinBlockWriter writer;
    void Write(Archive& ar) {
        PictureSpec knob;
        knob.height = 2;
        knob.width = 1;
        knob.name = "knob.bmp";
        knob.words = {0x11223344u, 0x55667788u};
        knob.segment_count = 2;
        knob.frame_size[0] = 1;
        knob.frame_size[1] = 1;
        knob.last_frame = 1;
        knob.kind = 3;
        PictureSpec other = knob;
        other.name = "other.bmp";
        SkinSpec blue;
        blue.name = "Blue";
        blue.pictures = {writer.Picture(knob)};
        blue.fonts = {writer.Font({"control_label", "Arial", 12, 0xFF})};
        SkinSpec blue_again;
        blue_again.name = "BLUE";
        blue_again.pictures = {writer.Picture(other)};
        SkinSpec red;
        red.name = "Red";
        writer.Write(ar, {blue, blue_again, red});
    }
};

}  // namespace kv::test
