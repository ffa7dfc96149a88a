/*
 * Connects the document side's skin and tab-measuring interfaces to the library's skin list. The
 * two objects hold no state of their own: calls that need the list fetch it through
 * SkinList::Library(), so they see its current skins.
 */
#include "gui/skins/skin_seams.h"

#include "document/containers/container.h"
#include "document/containers/panel_objects.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"

namespace kv {

namespace {

class LibrarySkinProvider final : public SkinProvider {
public:
    SkinInfo* FindSkin(const std::string& name) override { return SkinList::Library().FindSkin(name); }
    // A null skin gives an empty name.
    std::string GetSkinName(const SkinInfo* skin) override { return skin ? skin->GetName() : std::string(); }
    int GetSkinCount() override { return SkinList::Library().GetSkinCount(); }
    SkinInfo* GetSkinAt(int index) override { return SkinList::Library().GetSkinAt(index); }
    int GetSkinIndex(const SkinInfo* skin) override { return SkinList::Library().GetSkinIndex(skin); }
    void OnSkinReplaced(SkinInfo* skin) override {
        if (skin) skin->Update();
    }
};

// A tab's text measured in its skin's "tabbox" font (the tab box adds its
// padding).
class TabboxTextMeasure final : public TabTextMeasure {
public:
    int TextWidth(SkinInfo* skin, const std::string& text) override {
        // FindSkin never answers null, so the skin can be used without another test.
        if (!skin) skin = SkinList::Library().FindSkin("default");
        return skin->GetFont("tabbox")->Font().GetTextExtent(text).cx;
    }
};

// The setters receive plain pointers to these two objects, so they are file-level and last as long
// as the library is loaded.
LibrarySkinProvider g_provider;
TabboxTextMeasure g_measure;

}  // namespace

void InstallSkinSeams() {
    SetSkinProvider(&g_provider);
    SetTabTextMeasure(&g_measure);
}

}  // namespace kv
