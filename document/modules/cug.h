#pragma once
// One module placed in a patch: its module type, one document plug per pin
// of the type (more for auto-duplicating pins), its own named parameters,
// its name (shown as its title), a disabled flag, its rectangle in the
// structure view and, while the sound runs, the engine unit that runs it.
// Every module class of the document derives from it; a plain CUG serves
// every type that needs no document behaviour of its own.
//
// GUI thread (and the thread that reads a document or starts the sound
// while no engine runs). The only crossings to the audio thread are
// ug_base::SendUiNotify (the engine's request ring) and the engine plugs'
// values set from text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/iterator.h"
#include "base/refresh_queue.h"
#include "document/model/doc_ob.h"
#include "parameters/generic_parameter.h"

namespace kv {

class CLine2;
class CPlug2;
class CUG;
class InterfaceObject;
class UPlug;
class ug_base;
class ug_container;

// Context-menu commands of modules.
enum cug_command : int32_t {
    CMD_MODULE_NOTHING = 34913,
    CMD_TOGGLE_DISABLED = 34918,
    CMD_IDENTIFY_UNIT = 34920,
    CMD_PROGRAM_FIRST = 34927,  // 34927 + n: the "Program" parameter becomes n
    CMD_PROGRAM_LAST = 35126,
};

// The container operations that modules, plugs and wires call beyond those
// of DocObHolder. CContainer implements them.
class ModuleHolder : public DocObHolder {
public:
    // Makes a wire from the first plug to the second and adds it as a child.
    // The wiring rules are the caller's (CPlug2::ConnectTo).
    virtual CLine2* Connect(CPlug2* from, CPlug2* to) = 0;
    // The container's IO module (the first child module whose type has
    // MTF_IO), made and added when there is none; null when none can be made.
    virtual CUG* GetIoModule() = 0;

protected:
    ~ModuleHolder() = default;
};

class CUG : public CDocOb, public Refreshable {
public:
    // "CUG", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // With a type: named after the type, one plug per pin. Without one: no
    // plugs (an archive-made module, filled by its record). Either way the
    // "Title" parameter (the module's name).
    explicit CUG(Module_Info* type = nullptr);
    // Unbinds a still bound unit, tells the container (NC_CHILD_REMOVED),
    // deletes the parameters, then the plugs from the first (each IO partner
    // with it, by its own module; NC_CHILD_CHANGED to the container after
    // each).
    ~CUG() override;

    // ---- CDocOb operations ----

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The module record: the CDocOb record (loading: from file version 37),
    // the plug list, the name, the disabled flag as a 16-bit word and the
    // structure rectangle (loading: from 37). Version 7 and older store an
    // int32 type index after the name. A module that has no type after its
    // record was read takes the built-in "Plugin" type, like a module whose
    // plug-in is missing.
    void Serialize(Archive& ar) override;
    // After the whole graph was read: drops plug links that do not match
    // (an IO partner that does not point back).
    void OnLoaded() override;
    // CMD_MODULE_NOTHING; CMD_TOGGLE_DISABLED; CMD_IDENTIFY_UNIT (the unit
    // gets UI code 0); CMD_PROGRAM_FIRST..LAST set the "Program" parameter;
    // the rest goes to CDocOb.
    void OnCommand(int unused, int command) override;
    // A module frame in a view kind that the type's flags name; else null.
    CVisualOb* CreateFrame(int kind) override;
    // The title and, in the structure view, the plug labels.
    void BuildVisual(CVisualOb* frame) override;
    // Every plug, last first, deletes its wires; then as CDocOb.
    void Delete() override;
    Rect GetRect(int /*kind*/) const override { return m_rect; }
    // Only the structure view's rectangle (256) is stored; a change notifies
    // NC_RECT_CHANGED with 0x100.
    void SetRect(int kind, const Rect& rect) override;
    std::string GetName() const override { return m_name; }
    // Marks the document modified, stores the name and notifies
    // NC_NAME_CHANGED (data: a const std::string* to the name, valid during
    // the call), then NC_CHILD_CHANGED to the container.
    void SetName(const std::string& name) override;
    // The plugs first, then the module's own parameters, so a plug named
    // like one of them hides it from FindParameter.
    GenericIterator<generic_parameter>* CreateParameterIterator() override;
    void OnLoadAborted() override;

    // ---- the operations modules add ----

    // A module's own choice list for one of its plugs; the text unchanged
    // by default.
    virtual std::string AdjustEnumList(CPlug2* plug, const std::string& choices);
    // Sound start: makes the unit (CreateUnitGenerator) and adds it to the
    // build context; links the engine plugs of IO pairs (IO modules); the
    // unit's container becomes owner; the unit takes the plugs' values.
    virtual void BuildEngineUnit(ug_container* context, ug_container* owner);
    // Clears the refresh-queued flag; a disabled module (or one without a
    // type or unit creator) makes none: null. Otherwise the type's unit,
    // set up from this module (ug_base::SetupFromCug), kept in m_unit.
    // Throws what the set-up throws; the unit is then deleted.
    virtual ug_base* CreateUnitGenerator();
    // Deletes a plug of this module: its IO partner first (by the
    // partner's module), then the plug with its wires; NC_CHILD_CHANGED to
    // the container. A plug that is not in the list is left alone.
    virtual void DeletePlug(CPlug2* plug);
    // NC_CHILD_CHANGED with this module to the container.
    virtual void OnPlugRenamed(CPlug2* plug);
    // A running unit gets the plug's value: for a value output
    // (IOF_VALUE_OUTPUT) always, else only for a DR_IN or DR_PARAMETER plug
    // without a live wire.
    virtual void OnPlugValueChanged(CPlug2* plug);
    // Requests from downstream plugs (NC_SOURCE_CHOICES 27, NC_SOURCE_VALUE
    // 47); list-control modules react.
    virtual void OnDownstreamNotify(CPlug2* /*plug*/, CPlug2* /*origin*/, int /*code*/) {}
    virtual void OnWireAdded(CLine2* /*wire*/) {}
    // A plug lost its last wire: an auto-duplicating copy without wires
    // (whose partner has none either) is deleted.
    virtual void RemoveSparePlug(CPlug2* plug);
    virtual void OnProgramChange(int /*program*/) {}
    virtual void ForgetUnitGenerator() { m_unit = nullptr; }
    // The disabled flag; also true for a module of the built-in "Plugin"
    // type, the placeholder of a missing module type, and of a type only the
    // engine makes for itself, which never run.
    virtual bool IsDisabled() const;
    // The type is one the engine makes inside a container and no document
    // should hold: the built-in "Notesource" (each container's own note
    // source) or "VoiceMonitor" (watches a voice's outputs). A stored one,
    // from a damaged document, is kept but plays no part.
    bool HasEngineOnlyType() const;
    // The type is the built-in "Plugin" placeholder (given to a module
    // whose own type could not be found).
    bool HasPlaceholderType() const;
    // While the engine runs: a debugging title (sort order, voice,
    // polyphony) sent as NC_NAME_CHANGED.
    virtual void ShowEngineInfo();

    // ---- plugs ----

    // Makes the plug of one pin (a CPlugIO2 for DR_CONTAINER_IO, a
    // CPlugNameable for IOF_RENAMEABLE, else a CPlug2), links it by the
    // plug order and, in a container, notifies NC_CHILD_CHANGED.
    CPlug2* CreatePlug(int pin_index, const InterfaceObject& pin);
    // Links a plug by the plug order, owner set, without notification:
    // before a trailing container-IO plug (unless the new plug is a
    // DR_PARAMETER one), else before the first plug of a higher pin index,
    // else at the end.
    void AddPlug(CPlug2* plug);
    void AddPlugAndNotify(CPlug2* plug);
    // The first plug of that exact name; null when none.
    CPlug2* FindPlugByName(const std::string& name) const;
    // The n-th plug (from 0); null outside the list.
    CPlug2* GetPlug(int n) const;
    // The n-th plug (from 0) of that direction and datatype; null when none.
    CPlug2* FindPlug(int direction, int datatype, int n) const;
    // The engine plug of a document plug: the unit's plug made for it
    // (ug_base::SetupFromCug). Null without a unit and for a plug that got
    // none (spares, plugs whose pin the type lacks, further plugs of a
    // fixed pin).
    UPlug* GetUnitPlug(const CPlug2* plug) const;
    // From the end, the first plug of direction DR_CONTAINER_IO.
    CPlug2* FindLastContainerIOPlug() const;
    // Marks every wire from this module's outputs into the target module as
    // a feedback wire; whether any was marked.
    bool MarkFeedbackWiresTo(CUG* target);
    const std::vector<CPlug2*>& GetPlugs() const { return m_plugs; }
    int PlugCount() const { return static_cast<int>(m_plugs.size()); }

    // ---- engine ----

    // Sends (code, value) to the unit and each voice clone, in clone order,
    // as one request of the engine's ring (GUI thread).
    void PostToUnitGenerators(int32_t code, int32_t value);
    ug_base* GetUnit() const { return m_unit; }

    // ---- module state ----

    // Flips the disabled flag, notifies NC_DISABLED_CHANGED (data: the
    // flag) and, while the sound runs, starts it again (the graph is rebuilt
    // without or with the module).
    void ToggleDisabled();
    bool GetDisabledFlag() const { return m_disabled; }
    // A module that replaces an older one takes its wires and values (plugs
    // matched by name, last first), its rectangles, name and disabled flag.
    void TakeOverFrom(CUG* old_module);
    // The module's own parameters (not its plugs), owned.
    const std::vector<generic_parameter*>& GetParameters() const { return m_parameters; }
    // Appends a parameter that the module then owns.
    void AddParameter(generic_parameter* parameter) { m_parameters.push_back(parameter); }
    // The container as the module holder; null without one (or when the
    // container offers no module operations).
    ModuleHolder* GetModuleHolder() const;
    // The container as a module; null without one.
    CUG* GetContainerModule() const;

protected:
    // Notifies the container's observers, when there is a container.
    void NotifyContainer(int code, intptr_t data);

    std::vector<generic_parameter*> m_parameters;  // owned
    ug_base* m_unit = nullptr;                     // not owned; the engine's
    std::vector<CPlug2*> m_plugs;                  // owned, in plug order
    std::string m_name;
    bool m_disabled = false;
    Rect m_rect{0, 0, 20, 20};

private:
    void DeletePlugNoNotify(CPlug2* plug);
};

// The plugs of a module that are parameters, in list order: inputs,
// DR_PARAMETER plugs, and outputs whose pin has IOF_RENAMEABLE (0x4); other
// outputs are not. The module must outlive the iterator, and its plug list
// stay unchanged while it walks.
class it_parameter_cug_plugs : public GenericIterator<generic_parameter> {
public:
    explicit it_parameter_cug_plugs(const CUG* module) : m_module(module) {}
    void First() override {
        m_index = 0;
        SkipOthers();
    }
    void Next() override {
        ++m_index;
        SkipOthers();
    }
    bool IsDone() override { return m_index >= m_module->GetPlugs().size(); }
    generic_parameter* CurrentItem() override;

private:
    void SkipOthers();

    const CUG* m_module;
    std::size_t m_index = 0;
};

// A module's unit and its voice clones, in clone order.
class it_ug_clones : public GenericIterator<ug_base> {
public:
    explicit it_ug_clones(const CUG* module) : m_module(module) {}
    void First() override;
    void Next() override;
    bool IsDone() override { return m_current == nullptr; }
    ug_base* CurrentItem() override { return m_current; }

private:
    const CUG* m_module;
    ug_base* m_current = nullptr;
};

// Adds the stored classes of modules, plugs and wires (CUG, CPlug2,
// CPlugNameable, CPlugIO2, CPlugControled, CLine2) to a registry.
void RegisterModuleClasses(ClassRegistry& registry);

// The module database's built-in type of that name; null when there is no
// database or no such type.
Module_Info* FindBuiltInType(std::string_view name);

}  // namespace kv
