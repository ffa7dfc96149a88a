/*
 * Presents a container's skin, current program and program name as text-valued parameters. No
 * value is cached here: reads ask the container or the skin provider, and accepted writes go
 * straight to the container's setters. The kind given at construction selects the branch in each
 * method, and the skin branches also work without a skin provider.
 */
#include "document/containers/parameter_cug_xtra.h"

#include "base/conversions.h"
#include "document/containers/container.h"
#include "engine/core/interface_object.h"

namespace kv {

namespace {

// A base-10 number at the start of the text; false when there is none.
bool ReadNumber(const std::string& text, int& value) {
    // The count of characters used decides, not the value, because 0 is itself a valid position
    // and program number.
    std::size_t used = 0;
    value = StringToLong(text, 10, &used);
    return used > 0;
}

}  // namespace

std::string parameter_cug_xtra::GetName() {
    switch (m_kind) {
        case KIND_SKIN: return "Skin";
        case KIND_PROGRAM: return "Program";
        case KIND_PROGRAM_NAME: return "Program Name";
        default: return "error";
    }
}

int parameter_cug_xtra::GetDatatype() { return m_kind == KIND_SKIN ? DT_ENUM : DT_TEXT; }

std::string parameter_cug_xtra::GetValueText() {
    switch (m_kind) {
        case KIND_SKIN: {
            // Without a skin list the container's one skin is the whole list.
            SkinProvider* skins = GetSkinProvider();
            // A container with no skin set also reports position 0, even when there is a skin
            // list.
            const int index = skins && m_container->GetSkin() ? skins->GetSkinIndex(m_container->GetSkin()) : 0;
            return IntToString(index);
        }
        case KIND_PROGRAM: return IntToString(m_container->GetCurrentProgram());
        case KIND_PROGRAM_NAME: return m_container->GetProgramName();
        default: return "error";
    }
}

void parameter_cug_xtra::SetValueText(const std::string& text) {
    int number = 0;
    switch (m_kind) {
        case KIND_SKIN: {
            SkinProvider* skins = GetSkinProvider();
            // Without a provider there is no list to look the position up in, so the container
            // keeps its skin.
            if (!skins || !ReadNumber(text, number)) return;
            SkinInfo* skin = skins->GetSkinAt(number);
            m_container->SetSkin(skin ? skin : skins->FindSkin("default"));
            return;
        }
        case KIND_PROGRAM:
            if (ReadNumber(text, number)) m_container->SetCurrentProgram(number);
            return;
        case KIND_PROGRAM_NAME: m_container->SetProgramName(text); return;
        default: return;
    }
}

std::string parameter_cug_xtra::GetEnumList() {
    switch (m_kind) {
        case KIND_SKIN: {
            SkinProvider* skins = GetSkinProvider();
            if (!skins) return m_container->GetSkinName();
            std::string list;
            const int count = skins->GetSkinCount();
            for (int i = 0; i < count; ++i) {
                // Names stand at the positions GetSkinAt uses, which are also the values read and
                // written as text: in "a,b,c" the value 2 is c.
                if (i > 0) list += ',';
                list += skins->GetSkinName(skins->GetSkinAt(i));
            }
            return list;
        }
        case KIND_PROGRAM_NAME: {
            // Program 0 is written here with its number, so the loop starts at 1 and ends at 127.
            std::string list = m_container->GetProgramName(0) + "=0";
            for (int n = 1; n < CUG_with_patches::kProgramCount; ++n) list += "," + m_container->GetProgramName(n);
            return list;
        }
        default: return {};
    }
}

int parameter_cug_xtra::GetMaximum() {
    // The program name shares this limit, since its list has one entry per program: 128 - 1 = 127.
    if (m_kind != KIND_SKIN) return CUG_with_patches::kProgramCount - 1;
    SkinProvider* skins = GetSkinProvider();
    return skins ? skins->GetSkinCount() - 1 : 0;
}

}  // namespace kv
