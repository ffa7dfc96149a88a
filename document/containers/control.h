#pragma once
// The document side of every panel-control module (slider, list, text,
// meters, envelope editor and the other Ctl_ classes). A control is at once
// a module of the patch (a CUG) and a parameter (a generic_parameter): its
// single value is what the host automates, what a MIDI controller drives and
// what a panel widget shows. The value is stored once per program ("patch"),
// so a program change recalls it.
//
// Two notifiers. The control has the document object's notifier (views,
// the container's frames: NC_RECT_CHANGED and the like) and the parameter's
// notifier (widgets and host-parameter records: NC_VALUE_CHANGED,
// NC_MIDI_CC_CHANGED, NC_NRPN_CHANGED, NC_DELETED). Callers name the one
// they mean: static_cast<generic_parameter*>(control)->AddNotifiable(...).
//
// Threads. Everything that changes the control runs on the GUI thread (or
// on the host thread that sets parameters while no engine runs). The engine
// is told only through UI events posted to the control's unit (1: the
// value changed, 2: the first value); engine values come back through
// Refresh from the refresh queue. One crossing goes the other way: a
// control unit reads the stored value of a program on the audio thread
// (ReadPatchDoubleForUnit, ReadPatchIntForUnit). The value arrays are sized
// once by SetDatatype in the subclass's constructor and never reallocated,
// and the GUI thread stores a value before it posts the event that
// announces it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/modules/cug.h"
#include "engine/core/interface_object.h"
#include "parameters/generic_parameter.h"

namespace kv {

class CContainer;
class CLine2;
class CPlug2;

class CControl : public CUG, public generic_parameter {
public:
    // "CControl", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kDefaultPatchCount = 128;

    // 128 programs, datatype DT_DOUBLE without storage (a subclass calls
    // SetDatatype), panel rectangle (0, 0, 10, 10), id 0, and the "Hint"
    // property at the head of the module's own parameters.
    explicit CControl(Module_Info* type = nullptr);
    ~CControl() override;

    // ---- document-object and module operations ----

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // After the module record: int32 parameter id; int32 value count; the
    // values (count x int32 for DT_ENUM, count x double for DT_DOUBLE, the
    // string array of every program for DT_TEXT, nothing for other
    // datatypes); the panel rectangle; the hint. The count stored is the
    // effective patch count, but 1 when the container holds no "Patch
    // Select" module. Loading, by file version: the id only above 83, the
    // hint only above 60; below 19 one string array of value texts replaces
    // id, count and values. A count of 1 is copied to every program; values
    // beyond the patch count are read and dropped; a text array keeps its
    // first patch-count texts and is padded with empty texts.
    void Serialize(Archive& ar) override;
    // A new container (not null, not the present one) gives the control a
    // parameter id that no other control of it uses
    // (CContainer::MakeUniqueControlId).
    void SetContainer(DocObHolder* container) override;
    // The panel kind (128): the control's own rectangle; other kinds as CUG.
    Rect GetRect(int kind) const override;
    // The panel kind: a changed rectangle is stored and NC_RECT_CHANGED
    // (data 0x80) is notified on the document-object notifier.
    void SetRect(int kind, const Rect& rect) override;
    std::string GetName() const override { return m_name; }
    // The module rename (which tells the container), then UpdateDisplays.
    void SetName(const std::string& name) override;
    // The parameter answer, true. (The document object's own answer, the
    // container's editing flag, is CDocOb::IsEditable.)
    bool IsEditable() override { return true; }
    // The module's unit; a control unit then gets UI event 2 (the first
    // value) on it and its voice clones.
    ug_base* CreateUnitGenerator() override;
    // After CUG's handling, by the plug's name: "Appearance", "Show
    // Readout", "Show Title On Panel" rebuild the control's visual
    // (NotifyAppearanceChanged); "MIDI Controller ID" notifies
    // NC_MIDI_CC_CHANGED and "MIDI NRPN" NC_NRPN_CHANGED on the parameter.
    void OnPlugValueChanged(CPlug2* plug) override;
    // A plug of this module got a wire: AdoptConnectedPin.
    void OnWireAdded(CLine2* wire) override { AdoptConnectedPin(wire); }
    // A plug lost a wire. An input, a MIDI plug or a plug that still has
    // wires changes nothing. Otherwise, when the container allows editing,
    // the control forgets the pin it had adopted: range (10, 0, 10, 0), no
    // file extension, displays updated, every program's value the empty
    // text, "Ignore Program Change" "0". Then CUG's handling.
    void RemoveSparePlug(CPlug2* plug) override;
    // The container's program changed: with values per program the
    // displays follow quietly (OnValueChanged(false)); the engine recalls
    // its value from its own program-change event.
    void OnProgramChange(int program) override;
    // GUI thread, from the refresh queue: the running control unit's value
    // text is stored into the current program, the document marked
    // modified, and the change announced quietly (OnValueChanged(false):
    // NC_VALUE_CHANGED data 1), so the host never hears an echo of a value
    // that came from the engine.
    void Refresh() override;

    // ---- parameter operations ----

    bool IsAutomatable() override { return false; }
    // The "MIDI Controller ID" / "MIDI NRPN" plug's text as a base-10
    // number; -1 without such a plug.
    int GetMidiController() override;
    int GetMidiNrpn() override;
    // Writes "%d" into that plug, then notifies NC_MIDI_CC_CHANGED /
    // NC_NRPN_CHANGED (data 0) on the parameter; nothing without the plug.
    void SetMidiController(int controller) override;
    void SetMidiNrpn(int nrpn) override;
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return GetPatchCount() > 1; }
    bool CanRename() override { return true; }
    // The current program's value as text (GetPatchText(-1)).
    std::string GetValueText() override { return GetPatchText(-1); }
    // SetPatchText(-1, text).
    void SetValueText(const std::string& text) override { SetPatchText(-1, text); }
    std::string GetName() override { return m_name; }
    int GetDatatype() override { return m_datatype; }
    std::string GetEnumList() override { return {}; }
    std::string GetHint() override { return m_hint; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    int GetParameterId() override { return m_parameter_id; }

    // ---- the operations controls add; n < 0 means the current program ----

    // Announces a value change. user: NC_VALUE_CHANGED data 0 (the host
    // may record it), then the unit is told (SendValueToUnit). Otherwise
    // data 1 only. Nothing while the effective patch count is 0.
    virtual void OnValueChanged(bool user);
    // Store a value: nothing for a program outside 0..patch count - 1 (or a
    // negative current program) and for a value equal to the stored one;
    // otherwise it is stored, the current program's change is announced
    // (OnValueChanged(true)) and the document marked modified.
    virtual void SetPatchInt(int n, int value);
    virtual void SetPatchDouble(int n, double value);
    // By datatype: DT_ENUM a base-10 integer, DT_DOUBLE a number, DT_TEXT
    // the text itself (same rules as above).
    virtual void SetPatchText(int n, const std::string& text);
    // The stored double; a program outside the stored range (or a negative
    // current program) reads program 0; 0 without storage.
    virtual double GetPatchDouble(int n);
    // DT_ENUM "%d"; DT_TEXT the text; DT_DOUBLE (and DT_FLOAT) the value as
    // a 32-bit float with "%.3f" below 1, "%.2f" below 100, else "%.1f";
    // other datatypes "UnSupported Datatype". A program outside the range
    // reads program 0; a patch count of 0 gives "".
    virtual std::string GetPatchText(int n);
    // The text a saved state holds (the host's state chunk, programs and
    // banks): GetPatchText, except that a double reads back exactly
    // (FormatRoundTrip) where GetPatchText rounds to a few decimals.
    std::string GetPatchStateText(int n);
    // The range of a pin the control was wired to; nothing here.
    virtual void SetRange(const plug_range& /*range*/) {}
    virtual void SetFileExtension(const std::string& /*extension*/) {}
    // Widgets re-read the value: OnValueChanged(false).
    virtual void UpdateDisplays() { OnValueChanged(false); }
    // A running control unit (and its voice clones) gets UI event 1: it
    // reads the current program's value on the audio thread.
    virtual void SendValueToUnit();
    // GUI thread: SetNormalised, with the change announced quietly
    // (NC_VALUE_CHANGED data 1) and nothing sent to the unit: for a host
    // value that the audio thread hands to the unit itself, so the
    // document holds it at once without a request through the engine's
    // ring.
    void StoreNormalisedQuietly(float normalised);
    // The first wire of this control's value output takes on the pin at its
    // other end (the pin that gives that plug its type): its name as title,
    // its hint, its range and file extension, its value text for every
    // program (when not empty), and with pin flag 0x2 "Ignore Program
    // Change" := "1". Nothing for a MIDI plug, a plug with more wires, a
    // wire not starting at this module, or a pin of this module.
    virtual void AdoptConnectedPin(CLine2* wire);

    // ---- storage ----

    // The effective patch count: the full count only when the module has an
    // "Ignore Program Change" plug whose text is not "1", else at most 1.
    int GetPatchCount();
    // The number of stored programs (128 unless a subclass keeps one).
    int GetStoredPatchCount() const { return m_patch_count; }
    // The container's current program when the control keeps values per
    // program and has a container; else 0. May be negative.
    int GetCurrentPatch();
    // Stored int (n < 0 the current program; out of range reads program 0).
    int GetPatchInt(int n);
    // Stores by datatype without comparing, notifying or marking.
    void StorePatchText(int n, const std::string& text);
    // A value the host hands back (its state chunk): stored for program n
    // (nothing outside the stored range); when n is the current patch the
    // change is announced quietly (OnValueChanged(false), so the host is not
    // told of its own value) and the unit is sent the value.
    void RestorePatchText(int n, const std::string& text);
    // Copies program n's value into programs first..last (clamped to the
    // stored range); the current program among them is announced.
    void CopyPatchValue(int n, int first, int last);
    // Every program's value from the text (program 0 set, then copied).
    void SetAllPatchesText(const std::string& text);
    // Once, in a subclass constructor: the datatype and its storage (DT_TEXT
    // empty texts, DT_DOUBLE and DT_ENUM zeros; other datatypes none).
    void SetDatatype(int datatype);
    std::string GetHintText() const { return m_hint; }
    void SetHintText(const std::string& hint);
    void SetParameterId(int id) { m_parameter_id = id; }
    // The container rebuilds the control's visual (NC_CHILD_CHANGED with
    // the module), then UpdateDisplays.
    void NotifyAppearanceChanged();

    // ---- the unit's side (audio thread, no lock, no allocation) ----

    // A program's stored value for the running unit: program < 0 means the
    // program that the GUI thread last published with a UI event; a program
    // outside the stored range reads program 0; 0 without storage.
    double ReadPatchDoubleForUnit(int program) const;
    int ReadPatchIntForUnit(int program) const;

protected:
    // The texts of programs first..last were stored (DT_TEXT, every path
    // that writes them, before any announcement): a subclass that hands
    // texts to its unit publishes them here. Nothing here.
    virtual void OnPatchTextsStored(int /*first*/, int /*last*/) {}
    // Stores the current program for the unit, then posts the event.
    void PostToUnit(int32_t code);
    // The container's current program; 0 outside a program container.
    int ContainerProgram() const;
    // Resolves a program to store into: -1 when there is none.
    int ProgramToStore(int n);
    // Resolves a program to read.
    int ProgramToRead(int n);
    int SlotForUnit(int program) const;

    int m_patch_count = kDefaultPatchCount;
    std::string m_hint;
    int m_datatype = DT_DOUBLE;
    // Read by the unit on the audio thread while the GUI thread writes:
    // relaxed atomics, lock-free on this platform.
    std::unique_ptr<std::atomic<double>[]> m_double_values;
    std::unique_ptr<std::atomic<int32_t>[]> m_int_values;
    int m_value_slots = 0;  // entries of the numeric array that exists
    std::vector<std::string> m_text_values;
    Rect m_panel_rect{0, 0, 10, 10};
    int m_parameter_id = 0;
    // The current program as the GUI thread last told the unit.
    std::atomic<int> m_unit_patch{0};
    // Set for the length of StoreNormalisedQuietly.
    bool m_storing_quietly = false;
};

// The id a control gets in a container (CContainer::MakeUniqueControlId):
// the wanted id when it is not negative and no other control among the
// children has it; else one more than the largest id in use (0 when none
// is). A control never shares its id, since saved parameter data finds
// controls by id.
int MakeUniqueControlId(std::span<CDocOb* const> children, int wanted, const CControl* except);

// Adds the stored class of the panel-control base (CControl) to a
// registry; each control module's family adds its own class.
void RegisterControlClasses(ClassRegistry& registry);

}  // namespace kv
