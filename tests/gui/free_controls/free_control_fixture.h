#pragma once
// The plug-in's panel view on a headless window system, drawing with the
// test skin: free controls added to the root container show in it.
#include <memory>
#include <string>

#include "document/containers/control_ob.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "gui/skins/skin_seams.h"
#include "parameters/variable_holders.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {

// The test skin's list as the installed skin provider.
class TestSkinProvider : public SkinProvider {
public:
    static SkinList& List() {
        static SkinList list(std::string(KV_TEST_SKIN_DIR) + "/");
        return list;
    }
    SkinInfo* FindSkin(const std::string& name) override { return List().FindSkin(name); }
    std::string GetSkinName(const SkinInfo* skin) override { return skin ? skin->GetName() : std::string(); }
    int GetSkinCount() override { return List().GetSkinCount(); }
    SkinInfo* GetSkinAt(int index) override { return List().GetSkinAt(index); }
    int GetSkinIndex(const SkinInfo* skin) override { return List().GetSkinIndex(skin); }
};

// An event that counts its firings.
class CountingEvent : public generic_event {
public:
    void Fire() override { ++fired; }
    int fired = 0;
};

// A document object offering features: 0 a 0..1 value, 1 a text, 2 an
// event, 3..5 three more 0..1 values (a tint's hue, saturation and
// brightness).
class FeatureSource : public CDocOb {
public:
    bool GetFeature(int index, generic_feature*& feature) override {
        switch (index) {
            case 0: feature = &value; return true;
            case 1: feature = &text; return true;
            case 2: feature = &event; return true;
            case 3: feature = &hue; return true;
            case 4: feature = &saturation; return true;
            case 5: feature = &brightness; return true;
            default: return false;
        }
    }
    variable_float_normalised2 value;
    variable_text text;
    CountingEvent event;
    variable_float_normalised2 hue;
    variable_float_normalised2 saturation;
    variable_float_normalised2 brightness;
};

class FreeControlView : public ViewFixture {
protected:
    void SetUp() override {
        SetSkinProvider(&skins);  // before the root container takes its skin
        ViewFixture::SetUp();
    }
    void TearDown() override {
        ViewFixture::TearDown();
        InstallSkinSeams();
    }

    // A free control of a type at a panel rect, linked to the source.
    control_ob* AddFreeControl(int type, const kv::Rect& rect) {
        auto* ob = new control_ob;
        ob->SetObjectType(type);
        ob->SetStoredRect(rect);
        ob->SetLinkedObject(&source);
        root->AddChild(ob);
        return ob;
    }

    TestSkinProvider skins;
    FeatureSource source;
};

}  // namespace kv::test
