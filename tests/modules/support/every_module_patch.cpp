#include "tests/modules/support/every_module_patch.h"

#include <algorithm>
#include <memory>

#include "document/containers/container.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info_list.h"

namespace kv::test {

std::vector<Module_Info*> EveryModuleTypes(const std::vector<std::string>& left_out) {
    std::vector<Module_Info*> types;
    Module_Info_List* database = GetModuleDatabase();
    EXPECT_NE(database, nullptr) << "the module database is not attached";
    for (int32_t i = 0; database && i < database->BuiltInCount(); ++i) {
        Module_Info* type = database->GetType(i);
        if (!type || !type->MakesUnits()) continue;
        if (type->GetFlags() & (MTF_HIDDEN | MTF_IO)) continue;
        if (std::find(left_out.begin(), left_out.end(), type->GetName()) != left_out.end()) continue;
        std::unique_ptr<CDocOb> made(type->CreateDocObject());
        if (!dynamic_cast<CUG*>(made.get()) || dynamic_cast<CContainer*>(made.get())) continue;
        types.push_back(type);
    }
    return types;
}

namespace {

// The plug that stands for `plug` on the outer face of `holder`: the
// holder's inside face is wired to it, which gives the holder an outer plug.
// Null when the wire is refused.
CPlug2* OuterPlugFor(CContainer* holder, CPlug2* plug, bool input) {
    CPlug2* spare = holder->GetIoModule()->FindLastContainerIOPlug();
    if (!spare) return nullptr;
    if (!(input ? spare->ConnectTo(plug) : plug->ConnectTo(spare))) return nullptr;
    return spare->GetPartner();
}

}  // namespace

std::vector<CUG*> AddEveryModule(PatchDocument& patch, const std::vector<std::string>& left_out) {
    // The inside-face plugs of the plug-in container, each made by its first
    // wire and shared after.
    CPlug2* audio_in = nullptr;
    CPlug2* midi_in = nullptr;
    CPlug2* audio_out = nullptr;
    CPlug2* midi_out = nullptr;
    auto wire = [&patch](CPlug2*& host, CPlug2* plug, bool input) {
        CPlug2* spare = host ? nullptr : patch.InnerSpare();
        CPlug2* io = host ? host : spare;
        if (!io || !plug) return;
        if ((input ? io->ConnectTo(plug) : plug->ConnectTo(io)) && !host) host = spare;
    };

    std::vector<CUG*> modules;
    for (Module_Info* type : EveryModuleTypes(left_out)) {
        auto* module = dynamic_cast<CUG*>(type->CreateDocObject());
        if (!module) continue;
        // A container plays one note source (a MIDI to CV, a drum trigger, a
        // sampler): each of those gets a container of its own.
        CContainer* holder = patch.plugin;
        if (type->GetFlags() & MTF_NOTE_SOURCE) {
            holder = static_cast<CContainer*>(CContainer::CreateForModuleType(FindBuiltInType("Container")));
            patch.Place(holder, type->GetName() + " voice");
        }
        patch.Place(module, type->GetName(), holder);
        modules.push_back(module);
        // A copy of the list: wiring an auto-duplicating pin adds a spare.
        const std::vector<CPlug2*> plugs = module->GetPlugs();
        for (CPlug2* plug : plugs) {
            const int datatype = plug->GetDatatype();
            const int direction = plug->GetDirection();
            if ((datatype != DT_AUDIO && datatype != DT_MIDI) || (direction != DR_IN && direction != DR_OUT))
                continue;
            const bool audio = datatype == DT_AUDIO;
            const bool input = direction == DR_IN;
            CPlug2* outer = holder == patch.plugin ? plug : OuterPlugFor(holder, plug, input);
            if (input)
                wire(audio ? audio_in : midi_in, outer, true);
            else
                wire(audio ? audio_out : midi_out, outer, false);
        }
    }
    return modules;
}

}  // namespace kv::test
