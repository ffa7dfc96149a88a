#pragma once
// Document plugs: the connection points of a document module. A plug
// stands for one pin of the module's type, holds the pin's value as text
// while nothing drives it, lists the wires that end on it, and is a
// parameter, so its value can be edited, saved and shown on a panel.
//
// Four classes: CPlug2 (a plain pin), CPlugNameable (carries its own name),
// CPlugIO2 (a plug of a container or of its IO module, paired with the plug
// on the other face of the container boundary) and CPlugControled (a plug
// whose direction, datatype and file extension are its own, with a value
// holder that panel controls bind to).
//
// The plug's pin is found by its pin index in its module's type. A plug
// whose index the type lacks (a module type that changed, a placeholder
// type) is hidden, not editable and has no engine plug.
//
// GUI thread (and the thread that reads a document or starts the sound).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/archive/rect.h"
#include "document/archive/runtime_class.h"
#include "engine/core/interface_object.h"
#include "parameters/generic_parameter.h"

namespace kv {

class CLine2;
class CUG;
class CVisualOb;
class ModuleHolder;
class UPlug;
class generic_variable;

// The refusal texts of the wiring rules, as the user sees them.
inline constexpr const char* kMsgSameDirection =
    "Can't connect same direction plugs (plugs on the left = Inputs, right = Outputs";
inline constexpr const char* kMsgDifferentTypes =
    "Can't connect different plug types (eg you can't connect a voltage p_to a filename)";
inline constexpr const char* kMsgOneInputOnly = "This type of plug only accepts only one input";
inline constexpr const char* kMsgListIncompatible =
    "The choices in this listbox are not compatible with that plug";
inline constexpr const char* kMsgWrongListbox = "This is the wrong type of listbox";
inline constexpr const char* kMsgAlreadyConnected = "These two plugs are already connected";

class CPlug2 : public Serializable, public generic_parameter {
public:
    // "CPlug2", schema 2, versionable; made by the archive.
    static const RuntimeClass s_class;

    // The archive's plug: no owner, pin index 0.
    CPlug2() : CPlug2(nullptr, 0) {}
    // With an owner the value text starts as the pin's default text.
    CPlug2(CUG* owner, int pin_index);
    // Deletes its wires; NC_CHILD_REMOVED with the plug to the owner's
    // observers; deletes the value holder; NC_DELETED to its own observers.
    ~CPlug2() override;

    // ---- the plug operations, in table order ----

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Storing: uint16 pin index, the value text, the wire list (only the
    // selected wires while a selection is copied). Loading: the same, the
    // wire list only above file version 35; the wires are listed as read.
    void Serialize(Archive& ar) override;
    // The plug on the other face of a container boundary; null here.
    virtual CPlug2* GetPartner() const { return nullptr; }
    // The pin's direction; DR_PARAMETER for a plug without a pin.
    virtual int GetDirection() const;
    // Largest and smallest value of the choice list.
    virtual int GetChoiceMaximum();
    virtual int GetChoiceMinimum();
    // The range of the type source's pin.
    virtual plug_range GetRangeText();
    // The datatype of the type source's pin (DT_TEXT for a plug without a
    // pin). Also the parameter's datatype.
    int GetDatatype() override;
    // Passes a request (27: the origin's choices changed; 47: its value
    // changed) upstream: an input to the sources of its wires, any other
    // plug to its module (CUG::OnDownstreamNotify). A request that comes
    // round to a plug it already passes through stops there.
    virtual void PassUpstream(CPlug2* origin, int code);
    // The plug whose pin gives this plug its datatype and range: itself.
    virtual CPlug2* GetTypeSource() { return this; }
    // Called by a new wire on both of its plugs: lists it, tells the owner,
    // a value output takes the destination's value, an auto-duplicating
    // pin grows its spare (renamed after the other end when renameable),
    // and a list plug asks upstream to update its choices.
    virtual void AddWire(CLine2* wire);
    // No effect here; CPlugNameable renames.
    void SetName(const std::string& name) override;

    // ---- the parameter operations ----

    // "Volts" for DT_AUDIO, else "".
    std::string GetUnitLabel() override;
    bool HasPatchValues() override { return false; }
    // Only pins with IOF_RENAMEABLE; an unwired auto-duplicating copy only
    // while its partner has a wire.
    bool CanRename() override;
    // False when hidden, for an output that is not a value output, and for
    // an unwired auto-duplicating copy without a wired partner.
    bool IsEditable() override;
    // The value as text: m_default_text; with a value holder its value
    // (DT_TEXT the text, DT_AUDIO ten times the value as "%.3f", other
    // datatypes "").
    std::string GetValueText() override;
    // SetDefaultValue, then NC_VALUE_CHANGED (data 0).
    void SetValueText(const std::string& text) override;
    // The pin's name ("" without a pin).
    std::string GetName() override;
    // The choice source's pin's choice text, passed through the choice
    // source's module (CUG::AdjustEnumList).
    std::string GetEnumList() override;
    // The pin's notes.
    std::string GetHint() override;
    // For a file-name pin of the type source, its choice text (the file
    // extension); else "".
    std::string GetFileExtension() override;
    bool IsFileName() override;

    // ---- wiring ----

    // Wires this plug to another under the wiring rules. A refusal shows
    // its text in an OK box and changes nothing: null. Otherwise the
    // document is marked modified, the sound (when running) is stopped, the
    // module's container makes the wire, and the sound is started again.
    CLine2* ConnectTo(CPlug2* other);
    // Stores a changed value text: the value holder takes it, the owner is
    // told (a running unit gets it) and the document is marked modified.
    void SetDefaultValue(const std::string& text);
    // The value text as stored, whatever a value holder shows.
    const std::string& GetDefaultText() const { return m_default_text; }
    // Wires whose module at the other end is not disabled.
    int CountLiveConnections() const;
    // The engine plug takes the document value: an input or parameter plug
    // without a live wire, or a value output.
    bool TakesFixedValue() const;
    // The unwired copy of an auto-duplicating pin (whose partner, if any,
    // is unwired too): it gets no engine plug.
    bool IsSpareAutoDuplicate() const;
    // Whether the plug gets an engine plug: it has a pin and is not a spare.
    bool HasEnginePlug() const;
    bool IsShownInStructure();
    void SetHidden(bool hidden) { m_hidden = hidden; }
    // Hidden by SetHidden, or without a pin.
    bool IsHidden() const;
    Point GetPosition() const { return m_position; }
    // Stores the connection point and notifies the wires NC_RECT_CHANGED.
    void SetPosition(int x, int y);
    // The plug at the other end of the first wire; null without wires.
    CPlug2* GetConnectedPlug() const;
    bool IsConnectedTo(const CPlug2* plug) const;
    void NotifyWires(int code, intptr_t data);
    // For each wire of the old plug, wires the plug at its other end to
    // this plug (the old wires stay).
    void TakeWiresFrom(CPlug2* old_plug);
    // Deletes every wire of the plug (each forgets this end first).
    void DeleteWires();
    // Unlists a wire; the owner then removes this plug if it has become a
    // superfluous spare (which deletes it).
    void RemoveWire(CLine2* wire);
    const std::vector<CLine2*>& GetWires() const { return m_wires; }
    // Lists a wire without the effects of AddWire (wires of older files,
    // repairs after a read). Nothing when it is listed already.
    void ListWire(CLine2* wire);
    // Unlists a wire without the effects of RemoveWire.
    void UnlistWire(CLine2* wire);

    // ---- the pin and its module ----

    // The pin in the owner's type; null without owner, type or such pin.
    const InterfaceObject* GetPinInfo() const;
    // The pin's flags; 0 without a pin.
    int32_t GetPinFlags() const;
    int GetPinIndex() const { return m_pin_index; }
    CUG* GetOwner() const { return m_owner; }
    void SetOwner(CUG* owner) { m_owner = owner; }
    ModuleHolder* GetContainer() const;
    UPlug* GetUnitPlug() const;
    // The plug's label for view kind 256; null for other kinds or while no
    // GUI is installed.
    CVisualOb* CreateVisual(int kind);

    // ---- value holder ----

    // DT_TEXT a variable_text, DT_AUDIO a variable_float_normalised2, other
    // datatypes none; then the value text is pushed into it.
    void CreateValueHolder();
    void PushValueToHolder();
    generic_variable* GetValueHolder() const { return m_value_holder.get(); }

    // Wire colours (0x00BBGGRR) by datatype, bright when highlighted.
    static uint32_t GetWireColour(int datatype, bool highlighted);

    // While a container writes its selection for copying, plug records keep
    // only the wires whose both ends are copied. Set around that write.
    static void SetSelectionCopy(bool on);
    static bool IsSelectionCopy();

    void OnLoadAborted() override;

protected:
    // Walks from this plug to the plug that gives it its choices and type
    // (see the .cpp); stops at any plug met before.
    CPlug2* FindChoiceSource();
    // The plug at the other end of a wire.
    CPlug2* OtherEnd(const CLine2* wire) const;

    uint16_t m_pin_index;
    CUG* m_owner;  // not owned
    std::string m_default_text;
    std::vector<CLine2*> m_wires;  // not owned; the container owns wires
    bool m_hidden = false;
    Point m_position;
    std::unique_ptr<generic_variable> m_value_holder;
    // Set while the plug passes a request upstream: a request that comes
    // round through a loop stops here.
    bool m_passing_upstream = false;
};

class CPlugNameable : public CPlug2 {
public:
    // "CPlugNameable", schema 1.
    static const RuntimeClass s_class;

    CPlugNameable() : CPlugNameable(nullptr, 0) {}
    // The name starts as the pin's name.
    CPlugNameable(CUG* owner, int pin_index);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CPlug2 record, then the name.
    void Serialize(Archive& ar) override;
    std::string GetName() override { return m_name; }
    // A changed name: stored, NC_NAME_CHANGED (data: a const std::string*
    // to the name), the owner told (OnPlugRenamed), the document marked
    // modified, and the partner renamed too.
    void SetName(const std::string& name) override;

protected:
    std::string m_name;
};

class CPlugIO2 : public CPlugNameable {
public:
    // "CPlugIO2", schema 1.
    static const RuntimeClass s_class;

    CPlugIO2() : CPlugIO2(nullptr, 0) {}
    // Unpaired; the direction starts as the pin's (DR_CONTAINER_IO).
    CPlugIO2(CUG* owner, int pin_index);
    // Clears the link on both sides of its pair (the partner itself is
    // deleted by its own module).
    ~CPlugIO2() override;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Storing: the CPlugNameable record, the direction as uint16, the
    // partner. Loading: the CPlugNameable record above version 28 (else the
    // CPlug2 one), the direction, below version 29 the name, the partner.
    void Serialize(Archive& ar) override;
    CPlug2* GetPartner() const override { return m_partner; }
    int GetDirection() const override { return m_direction; }
    // An input passes to its wires' sources; any other plug to its partner.
    void PassUpstream(CPlug2* origin, int code) override;
    // The choice-source walk: a container's outer plug takes its datatype
    // from the module plug wired inside.
    CPlug2* GetTypeSource() override { return FindChoiceSource(); }
    // The first wire pairs an unpaired plug with the spare on the other
    // face of the boundary (see the .cpp), then as CPlug2.
    void AddWire(CLine2* wire) override;

    void SetDirection(int direction) { m_direction = direction; }
    // Pairs as the first wire does and answers the partner (null when the
    // other face offers no spare).
    CPlug2* FindPartner();
    CPlugIO2* GetPartnerIO() const { return m_partner; }
    // Clears the link on both sides of the pair.
    void Unpair();
    // Drops a partner link that does not point back (after a read).
    void CheckPartner();
    void OnLoadAborted() override;

private:
    // The spare on the other face of the container boundary.
    CPlugIO2* FindOtherFaceSpare() const;
    void LinkPartner(CPlugIO2* partner);

    CPlugIO2* m_partner = nullptr;  // not owned
    int m_direction;
};

class CPlugControled : public CPlugNameable {
public:
    // "CPlugControled", schema 1.
    static const RuntimeClass s_class;

    // The archive's plug: pin index 0xFFFF, no name, DR_IN, DT_AUDIO.
    CPlugControled();
    // A plug a module makes for itself: named after its kind ("Input",
    // "Output", "Parameter"), with its value holder.
    CPlugControled(CUG* owner, int pin_index, int kind, int datatype,
                   const std::string& default_text, const std::string& file_extension = {});

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CPlugNameable record, int32 kind, int32 datatype, the file
    // extension; after loading the value holder is made.
    void Serialize(Archive& ar) override;
    int GetDirection() const override { return m_kind; }
    int GetDatatype() override { return m_datatype; }
    std::string GetFileExtension() override { return m_file_extension; }
    bool IsFileName() override { return !m_file_extension.empty(); }

private:
    int m_kind = DR_IN;
    int m_datatype = DT_AUDIO;
    std::string m_file_extension;
};

}  // namespace kv
