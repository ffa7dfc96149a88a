/*
 * Holds a panel control's value once per program, as text, double or int by datatype, and carries
 * it between text form, the archive, observers and the engine unit. Setters resolve the program,
 * store into its slot and, when that is the current program, go through OnValueChanged, which
 * notifies and posts to the unit. The unit side reads the numeric slots through atomics, using the
 * program index that PostToUnit publishes. Slots exist only after SetDatatype has run with a
 * positive patch count; before that, numeric writes are dropped and numeric reads give 0.
 */
#include "document/containers/control.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/conversions.h"
#include "document/containers/container.h"
#include "document/modules/line2.h"
#include "document/modules/parameter_cug_xtra2.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "engine/voices/ug_control.h"

namespace kv {

namespace {

// The plug is found by this exact text, both when counting programs and when a wire is adopted or
// removed.
constexpr const char* kIgnoreProgramChange = "Ignore Program Change";

intptr_t AsData(const CDocOb* object) { return reinterpret_cast<intptr_t>(object); }

// The text of a stored double: "%.3f" below 1, "%.2f" below 100, else
// "%.1f", of the value as a 32-bit float (so negative values always get
// three decimals).
std::string FormatPatchDouble(double value) {
    const float v = static_cast<float>(value);
    // The decimals are chosen before rounding, so 99.999 takes two and prints as "100.00", while
    // 250 takes one and prints as "250.0".
    const int decimals = v < 1.0f ? 3 : v < 100.0f ? 2 : 1;
    return FormatDecimals(static_cast<double>(v), decimals);
}

}  // namespace

// Keeps the wanted id if it is not negative and no other control has it, else goes one past the
// largest. With ids 0, 3 and 7 in use, wanting 5 gives 5 and wanting 3 gives 8. The except control
// is skipped, so a control does not collide with itself.
int MakeUniqueControlId(std::span<CDocOb* const> children, int wanted, const CControl* except) {
    bool taken = false;
    bool any = false;
    int largest = INT_MIN;
    for (CDocOb* child : children) {
        auto* control = dynamic_cast<CControl*>(child);
        if (!control || control == except) continue;
        const int id = control->GetParameterId();
        any = true;
        largest = std::max(largest, id);
        taken = taken || id == wanted;
    }
    if (wanted >= 0 && !taken) return wanted;
    // Reached only with a negative wanted id: no other control exists, or their ids are all
    // negative, so 0 is free.
    if (!any || largest < 0) return 0;
    if (largest < INT_MAX) return largest + 1;
    // Every id up to the largest int cannot be in use: the smallest free one.
    for (int id = 0;; ++id) {
        const bool used = std::any_of(children.begin(), children.end(), [&](CDocOb* child) {
            auto* control = dynamic_cast<CControl*>(child);
            return control && control != except && control->GetParameterId() == id;
        });
        if (!used) return id;
    }
}

// ---- CControl ----------------------------------------------------------------

const RuntimeClass CControl::s_class{"CControl", 1, false, &CreateSerializable<CControl>, &CUG::s_class};

CControl::CControl(Module_Info* type) : CUG(type) {
    // The Hint parameter goes in front of those CUG has set up. Its callbacks capture this, so it
    // must not be used after the control is gone, and release() hands the raw pointer over to the
    // list.
    m_parameters.insert(m_parameters.begin(),
                        parameter_cug_xtra2::ConstructText(
                            this, "Hint", [this](const std::string& hint) { SetHintText(hint); },
                            [this] { return GetHintText(); }, false, "")
                            .release());
}

// The container hears of the removal from CUG; the generic_parameter part
// (NC_DELETED to the parameter's observers) goes before the CUG part.
CControl::~CControl() = default;

// ---- storage -----------------------------------------------------------------

void CControl::SetDatatype(int datatype) {
    m_datatype = datatype;
    // Without programs only the type is recorded and no slots are made.
    if (m_patch_count <= 0) return;
    const auto count = static_cast<std::size_t>(m_patch_count);
    switch (datatype) {
        case DT_TEXT:
            m_text_values.assign(count, std::string());
            SetAllPatchesText("");
            break;
        case DT_DOUBLE:
            m_double_values = std::make_unique<std::atomic<double>[]>(count);
            // Slots are set to zero one by one, so that a read before the first store gives a
            // definite value.
            for (std::size_t i = 0; i < count; ++i) m_double_values[i].store(0.0, std::memory_order_relaxed);
            // The numeric accessors check indices against this count, so it must change together
            // with the array.
            m_value_slots = m_patch_count;
            break;
        case DT_ENUM:
            m_int_values = std::make_unique<std::atomic<int32_t>[]>(count);
            for (std::size_t i = 0; i < count; ++i) m_int_values[i].store(0, std::memory_order_relaxed);
            m_value_slots = m_patch_count;
            break;
        default:
            break;
    }
}

// The number of programs in effect, which can be lower than the number of slots held. With 128
// slots, a plug value of "0" gives 128; a value of "1", or no such plug, gives 1. A control with
// no slots still gives 0.
int CControl::GetPatchCount() {
    generic_parameter* ignore = FindParameter(kIgnoreProgramChange);
    if (ignore && ignore->GetValueText() != "1") return m_patch_count;
    return std::min(m_patch_count, 1);
}

int CControl::ContainerProgram() const {
    // Outside a CContainer there is no program to ask for, so program 0 stands in.
    auto* container = dynamic_cast<const CContainer*>(GetContainerOb());
    return container ? container->GetCurrentProgram() : 0;
}

int CControl::GetCurrentPatch() { return GetPatchCount() > 1 && GetContainerOb() ? ContainerProgram() : 0; }

// Resolves a program for writing: negative means the current one, and anything out of range gives
// -1 so the caller drops the write. The bound is m_patch_count, not GetPatchCount, so slots beyond
// the first stay reachable while program changes are ignored.
int CControl::ProgramToStore(int n) {
    if (n < 0) n = GetCurrentPatch();
    return n >= 0 && n < m_patch_count ? n : -1;
}

// Reading differs from storing in that an index out of range falls back to program 0: with 4
// programs, 9 reads program 0 but is refused as a write.
int CControl::ProgramToRead(int n) {
    if (n < 0) n = GetCurrentPatch();
    return n >= 0 && n < m_patch_count ? n : 0;
}

void CControl::SetPatchInt(int n, int value) {
    n = ProgramToStore(n);
    if (n < 0 || !m_int_values || n >= m_value_slots) return;
    std::atomic<int32_t>& slot = m_int_values[static_cast<std::size_t>(n)];
    // An unchanged value stops here, so it neither notifies observers, nor reaches the unit, nor
    // marks the document modified.
    if (slot.load(std::memory_order_relaxed) == value) return;
    slot.store(value, std::memory_order_relaxed);
    // Other programs are stored without an announcement, since observers and the unit follow the
    // current one; the document still counts as modified.
    if (n == GetCurrentPatch()) OnValueChanged(true);
    SetModified();
}

void CControl::SetPatchDouble(int n, double value) {
    n = ProgramToStore(n);
    if (n < 0 || !m_double_values || n >= m_value_slots) return;
    std::atomic<double>& slot = m_double_values[static_cast<std::size_t>(n)];
    if (slot.load(std::memory_order_relaxed) == value) return;
    slot.store(value, std::memory_order_relaxed);
    if (n == GetCurrentPatch()) OnValueChanged(true);
    SetModified();
}

void CControl::SetPatchText(int n, const std::string& text) {
    n = ProgramToStore(n);
    if (n < 0) return;
    // Numeric types parse the text and pass an already resolved index on, so the numeric setter
    // does its own change test and announcement.
    switch (m_datatype) {
        case DT_ENUM: SetPatchInt(n, StringToLong(text, 10)); break;
        case DT_DOUBLE:
        case DT_FLOAT: SetPatchDouble(n, StringToDouble(text)); break;
        case DT_TEXT: {
            if (static_cast<std::size_t>(n) >= m_text_values.size()) return;
            std::string& stored = m_text_values[static_cast<std::size_t>(n)];
            if (stored == text) return;
            stored = text;
            // The hook runs after the text is in place and before observers are told of the
            // change.
            OnPatchTextsStored(n, n);
            if (n == GetCurrentPatch()) OnValueChanged(true);
            SetModified();
            break;
        }
        default: break;
    }
}

double CControl::GetPatchDouble(int n) {
    n = n >= 0 ? n : GetCurrentPatch();
    if (!m_double_values || m_value_slots <= 0) return 0.0;
    // An index past the slots reads program 0 instead of failing.
    if (n < 0 || n >= m_value_slots) n = 0;
    return m_double_values[static_cast<std::size_t>(n)].load(std::memory_order_relaxed);
}

int CControl::GetPatchInt(int n) {
    n = n >= 0 ? n : GetCurrentPatch();
    if (!m_int_values || m_value_slots <= 0) return 0;
    if (n < 0 || n >= m_value_slots) n = 0;
    return m_int_values[static_cast<std::size_t>(n)].load(std::memory_order_relaxed);
}

std::string CControl::GetPatchText(int n) {
    if (m_patch_count <= 0) return {};
    n = ProgramToRead(n);
    switch (m_datatype) {
        case DT_ENUM: return IntToString(GetPatchInt(n));
        case DT_TEXT:
            return static_cast<std::size_t>(n) < m_text_values.size() ? m_text_values[static_cast<std::size_t>(n)]
                                                                     : std::string();
        case DT_DOUBLE:
        // The qualified call reads the stored slot even where a derived class overrides
        // GetPatchDouble.
        case DT_FLOAT: return FormatPatchDouble(CControl::GetPatchDouble(n));
        default: return "UnSupported Datatype";
    }
}

// The text for keeping state rather than for display. GetPatchText would turn 0.12345 into "0.123"
// and lose the rest, so doubles are formatted here without that rounding.
std::string CControl::GetPatchStateText(int n) {
    if (m_patch_count > 0 && (m_datatype == DT_DOUBLE || m_datatype == DT_FLOAT))
        return FormatRoundTrip(CControl::GetPatchDouble(ProgramToRead(n)));
    return GetPatchText(n);
}

// Writes one slot with no announcement and no modified mark, leaving both to the caller. Unlike
// SetPatchText, a negative index is refused and does not mean the current program.
void CControl::StorePatchText(int n, const std::string& text) {
    if (n < 0 || n >= m_patch_count) return;
    const auto i = static_cast<std::size_t>(n);
    switch (m_datatype) {
        case DT_ENUM:
            if (m_int_values && n < m_value_slots) m_int_values[i].store(StringToLong(text, 10), std::memory_order_relaxed);
            break;
        case DT_TEXT:
            if (i < m_text_values.size()) {
                m_text_values[i] = text;
                OnPatchTextsStored(n, n);
            }
            break;
        case DT_DOUBLE:
        case DT_FLOAT:
            if (m_double_values && n < m_value_slots)
                m_double_values[i].store(StringToDouble(text), std::memory_order_relaxed);
            break;
        default: break;
    }
}

void CControl::RestorePatchText(int n, const std::string& text) {
    if (n < 0 || n >= m_patch_count) return;
    StorePatchText(n, text);
    if (n != GetCurrentPatch()) return;
    // The quiet announcement does not reach the unit, so the value is sent separately, after it
    // has been stored.
    OnValueChanged(false);
    SendValueToUnit();
}

// Copies program n over the programs first to last, both inclusive. The range is clamped: with 4
// programs, 1 to 9 becomes 1 to 3, and an empty range returns without announcing.
void CControl::CopyPatchValue(int n, int first, int last) {
    if (n < 0 || n >= m_patch_count) return;
    first = std::max(first, 0);
    last = std::min(last, m_patch_count - 1);
    if (last < first) return;
    const auto from = static_cast<std::size_t>(n);
    for (int p = first; p <= last; ++p) {
        const auto to = static_cast<std::size_t>(p);
        switch (m_datatype) {
            case DT_ENUM:
                if (m_int_values && p < m_value_slots)
                    m_int_values[to].store(m_int_values[from].load(std::memory_order_relaxed), std::memory_order_relaxed);
                break;
            case DT_TEXT:
                if (to < m_text_values.size() && from < m_text_values.size()) {
                    m_text_values[to] = m_text_values[from];
                    OnPatchTextsStored(p, p);
                }
                break;
            case DT_DOUBLE:
                if (m_double_values && p < m_value_slots)
                    m_double_values[to].store(m_double_values[from].load(std::memory_order_relaxed),
                                              std::memory_order_relaxed);
                break;
            default: break;
        }
    }
    // One announcement after the loop covers the whole range, and only if the current program was
    // among those overwritten.
    const int current = GetCurrentPatch();
    if (current >= first && current <= last) OnValueChanged(true);
}

void CControl::SetAllPatchesText(const std::string& text) {
    if (m_patch_count <= 0) return;
    SetPatchText(0, text);
    // With a single program the range is 1 to 0, which CopyPatchValue treats as empty.
    CopyPatchValue(0, 1, m_patch_count - 1);
}

void CControl::SetHintText(const std::string& hint) {
    if (hint == m_hint) return;
    m_hint = hint;
    SetModified();
}

// ---- the unit's side ---------------------------------------------------------

int CControl::SlotForUnit(int program) const {
    // A negative program means the one last published by PostToUnit, so the unit side does not
    // have to ask the container. An index without a slot falls back to slot 0.
    if (program < 0) program = m_unit_patch.load(std::memory_order_acquire);
    return program >= 0 && program < m_value_slots ? program : 0;
}

double CControl::ReadPatchDoubleForUnit(int program) const {
    if (!m_double_values || m_value_slots <= 0) return 0.0;
    return m_double_values[static_cast<std::size_t>(SlotForUnit(program))].load(std::memory_order_relaxed);
}

int CControl::ReadPatchIntForUnit(int program) const {
    if (!m_int_values || m_value_slots <= 0) return 0;
    return m_int_values[static_cast<std::size_t>(SlotForUnit(program))].load(std::memory_order_relaxed);
}

void CControl::PostToUnit(int32_t code) {
    // The program is published before the post, so a unit acting on the message finds the right
    // index. The release store pairs with the acquire load in SlotForUnit: a reader that sees this
    // index also sees the relaxed slot writes made before it.
    m_unit_patch.store(GetCurrentPatch(), std::memory_order_release);
    PostToUnitGenerators(code, 0);
}

// ---- value announcements and the engine -------------------------------------

void CControl::OnValueChanged(bool user) {
    // Announces the current value in one of two ways: a user change notifies observers and goes to
    // the unit, any other change only notifies quietly. A control with no programs has nothing to
    // announce.
    if (GetPatchCount() == 0) return;
    if (user && !m_storing_quietly) {
        NotifyValueChanged();
        SendValueToUnit();
    } else {
        NotifyValueChangedQuiet();
    }
}

void CControl::StoreNormalisedQuietly(float normalised) {
    // While the flag is set, an OnValueChanged(true) raised inside SetNormalised takes the quiet
    // branch and does not post to the unit.
    m_storing_quietly = true;
    try {
        SetNormalised(normalised);
    } catch (...) {
        // The flag must be cleared before the exception leaves, or later user changes would no
        // longer reach the unit.
        m_storing_quietly = false;
        throw;
    }
    m_storing_quietly = false;
}

void CControl::SendValueToUnit() {
    // The cast also yields null when there is no unit yet, so the call is harmless before the
    // engine side exists.
    if (dynamic_cast<ug_control*>(m_unit)) PostToUnit(1);
}

ug_base* CControl::CreateUnitGenerator() {
    ug_base* unit = CUG::CreateUnitGenerator();
    // PostToUnit also publishes the current program, which the new unit needs before it reads a
    // slot with a negative index.
    if (dynamic_cast<ug_control*>(unit)) PostToUnit(2);
    return unit;
}

// Takes the value the other way, from the unit into the slot of the current program. It is
// announced quietly, because the user branch would post the same value back to the unit.
void CControl::Refresh() {
    auto* unit = dynamic_cast<ug_control*>(m_unit);
    if (!unit) return;
    const int program = GetPatchCount() >= 2 ? ContainerProgram() : 0;
    if (program < 0) return;
    StorePatchText(program, unit->GetValueText());
    SetModified();
    OnValueChanged(false);
}

void CControl::OnProgramChange(int /*program*/) {
    // The slots are unchanged; only the one that counts as current differs. With a single program
    // even that stays the same, so nothing is announced. The argument is not needed, as the
    // getters ask the container.
    if (GetPatchCount() > 1) OnValueChanged(false);
}

// ---- plugs and wires -----------------------------------------------------------

int CControl::GetMidiController() {
    generic_parameter* plug = FindParameter("MIDI Controller ID");
    // Without the plug the result is -1.
    return plug ? StringToLong(plug->GetValueText(), 10) : -1;
}

int CControl::GetMidiNrpn() {
    generic_parameter* plug = FindParameter("MIDI NRPN");
    return plug ? StringToLong(plug->GetValueText(), 10) : -1;
}

void CControl::SetMidiController(int controller) {
    generic_parameter* plug = FindParameter("MIDI Controller ID");
    if (!plug) return;
    plug->SetValueText(IntToString(controller));
    // The qualifier picks the parameter's observers; the control has a Notify from CDocOb as well,
    // used for rectangle changes.
    generic_parameter::Notify(NC_MIDI_CC_CHANGED, 0);
}

void CControl::SetMidiNrpn(int nrpn) {
    generic_parameter* plug = FindParameter("MIDI NRPN");
    if (!plug) return;
    plug->SetValueText(IntToString(nrpn));
    generic_parameter::Notify(NC_NRPN_CHANGED, 0);
}

void CControl::OnPlugValueChanged(CPlug2* plug) {
    // The base class handles the change first; the name tests below only add the control's own
    // notifications.
    CUG::OnPlugValueChanged(plug);
    const std::string name = plug->GetName();
    if (name == "Appearance" || name == "Show Readout" || name == "Show Title On Panel") {
        NotifyAppearanceChanged();
    } else if (name == "MIDI Controller ID") {
        generic_parameter::Notify(NC_MIDI_CC_CHANGED, 0);
    } else if (name == "MIDI NRPN") {
        generic_parameter::Notify(NC_NRPN_CHANGED, 0);
    }
}

// Makes the control take on the pin it has just been wired to: name, hint, range, file extension
// and value.
void CControl::AdoptConnectedPin(CLine2* wire) {
    if (!wire) return;
    CPlug2* own = wire->GetFrom();
    // Only the first wire counts: with a second one the control keeps what it took from the first.
    // The wire must also start at one of this control's plugs and not carry MIDI.
    if (!own || own->GetOwner() != this || own->GetWires().size() != 1 || own->GetDatatype() == DT_MIDI) return;
    CPlug2* other = wire->GetTo();
    if (!other) return;
    // Range, file extension and flags come from the type source if the pin has one, while name,
    // hint and value come from the connected pin itself.
    CPlug2* type_plug = other->GetTypeSource();
    if (!type_plug) type_plug = other;
    // The types would come from this very control, so there is nothing to adopt.
    if (type_plug->GetOwner() == this) return;

    SetName(other->GetName());
    m_hint = other->GetHint();
    SetRange(type_plug->GetRangeText());
    SetFileExtension(type_plug->GetFileExtension());
    UpdateDisplays();
    const std::string value = other->GetValueText();
    // An empty pin value leaves the stored programs as they are; otherwise it goes into all of
    // them.
    if (!value.empty()) SetAllPatchesText(value);
    if (type_plug->GetPinFlags() & IOF_IGNORE_PROGRAM_CHANGE) {
        if (CPlug2* ignore = FindPlugByName(kIgnoreProgramChange)) ignore->SetDefaultValue("1");
    }
}

// Reverses much of AdoptConnectedPin once the last wire of an output plug is gone: range, file
// extension, values and the program-change default are reset. The adopted name and hint stay.
void CControl::RemoveSparePlug(CPlug2* plug) {
    // A MIDI plug was never adopted (AdoptConnectedPin skips it): losing
    // its wire must not wipe the values.
    if (plug->GetDirection() == DR_IN || !plug->GetWires().empty() || plug->GetDatatype() == DT_MIDI) return;
    // The reset is for editable documents only; the plug goes on to the base class either way.
    if (CDocOb::IsEditable()) {
        SetRange(plug_range{10.0, 0.0, 10.0, 0.0});
        SetFileExtension("");
        UpdateDisplays();
        SetAllPatchesText("");
        if (CPlug2* ignore = FindPlugByName(kIgnoreProgramChange)) ignore->SetDefaultValue("0");
    }
    CUG::RemoveSparePlug(plug);
}

// ---- container and geometry -----------------------------------------------------

void CControl::SetContainer(DocObHolder* container) {
    // The id is settled before the control joins, against the new container's controls. If it has
    // id 3, and 3 is taken there with 7 as the largest, it becomes 8. Removal (null) or staying in
    // the same container keeps the id.
    if (container && container != m_container) {
        if (auto* holder = dynamic_cast<CContainer*>(container->HolderAsDocOb()))
            m_parameter_id = holder->MakeUniqueControlId(m_parameter_id, this);
    }
    CUG::SetContainer(container);
}

// The panel rectangle is kept here; other views use the one CUG holds, and SetRect splits them the
// same way.
Rect CControl::GetRect(int kind) const { return kind == VIEW_PANEL ? m_panel_rect : CUG::GetRect(kind); }

void CControl::SetRect(int kind, const Rect& rect) {
    if (kind != VIEW_PANEL) {
        CUG::SetRect(kind, rect);
        return;
    }
    // Setting the same rectangle again sends no notification.
    if (rect == m_panel_rect) return;
    m_panel_rect = rect;
    CDocOb::Notify(NC_RECT_CHANGED, 0x80);
}

void CControl::SetName(const std::string& name) {
    CUG::SetName(name);
    // Displays are updated after the base class has the new name, so they do not show the old one.
    UpdateDisplays();
}

void CControl::NotifyAppearanceChanged() {
    NotifyContainer(NC_CHILD_CHANGED, AsData(this));
    UpdateDisplays();
}

// ---- the record ------------------------------------------------------------------

void CControl::Serialize(Archive& ar) {
    // The base part comes first in both directions. After it, the reading branch must follow the
    // writing order exactly: id, count, values, panel rectangle, hint.
    CUG::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteInt32(m_parameter_id);
        int count = GetPatchCount();
        const auto* container = dynamic_cast<const CContainer*>(GetContainerOb());
        // Without a patch select module in the container only program 0 is written. A control with
        // 128 programs then stores one value, and reading copies it into programs 1 to 127.
        if (count >= 1 && !(container && container->HasPatchSelectModule())) count = 1;
        ar.WriteInt32(count);
        switch (m_datatype) {
            case DT_ENUM:
                for (int i = 0; i < count; ++i) ar.WriteInt32(GetPatchInt(i));
                break;
            case DT_DOUBLE:
                for (int i = 0; i < count; ++i) ar.WriteDouble(CControl::GetPatchDouble(i));
                break;
            case DT_TEXT: {
                // Only the texts that are read back as values: a reader
                // copies a single stored value into every program, so
                // texts held beyond the value count would come back as
                // copies of the first and the next save would differ.
                const std::size_t stored = std::min(static_cast<std::size_t>(count), m_text_values.size());
                ar.WriteStringArray(std::vector<std::string>(m_text_values.begin(),
                                                             m_text_values.begin() + static_cast<std::ptrdiff_t>(stored)));
                break;
            }
            default: break;
        }
        WriteRect(ar, m_panel_rect);
        ar.WriteString(m_hint);
        return;
    }

    const int version = ar.GetFileVersion();
    if (version < 19) {
        const std::vector<std::string> texts = ar.ReadStringArray();
        // The size is capped at INT_MAX before the cast, so a huge array cannot turn into a
        // negative count.
        const int count = std::min(GetPatchCount(), static_cast<int>(std::min<std::size_t>(texts.size(), INT_MAX)));
        for (int i = 0; i < count; ++i) StorePatchText(i, texts[static_cast<std::size_t>(i)]);
    } else {
        // Files up to version 83 hold no id here, so the control keeps the one it already has.
        if (version > 83) m_parameter_id = ar.ReadInt32();
        const int32_t count = ar.ReadInt32();
        switch (m_datatype) {
            case DT_ENUM:
                // The count comes from the file, so it is checked against the size of one stored
                // value before the loop relies on it.
                ar.CheckFits(count, 4);
                for (int32_t i = 0; i < count; ++i) {
                    // Values without a slot are still read and then dropped; skipping the read
                    // would shift the fields that follow.
                    const int32_t value = ar.ReadInt32();
                    if (m_int_values && i < m_value_slots)
                        m_int_values[static_cast<std::size_t>(i)].store(value, std::memory_order_relaxed);
                }
                break;
            case DT_DOUBLE:
                ar.CheckFits(count, 8);
                for (int32_t i = 0; i < count; ++i) {
                    double value = ar.ReadDouble();
                    // A damaged file's NaN or infinity would reach the
                    // engine as a signal: it reads as 0, as texts do.
                    if (!std::isfinite(value)) value = 0.0;
                    if (m_double_values && i < m_value_slots)
                        m_double_values[static_cast<std::size_t>(i)].store(value, std::memory_order_relaxed);
                }
                break;
            case DT_TEXT: {
                // The first texts that fit; programs beyond a short array
                // stay empty, so the array keeps its patch-count size.
                std::vector<std::string> texts = ar.ReadStringArray();
                texts.resize(m_text_values.size());
                m_text_values = std::move(texts);
                // The range passed on is inclusive, hence the last index, and an empty array would
                // have none.
                if (!m_text_values.empty()) OnPatchTextsStored(0, static_cast<int>(m_text_values.size()) - 1);
                break;
            }
            default: break;
        }
        // The counterpart of writing a single value: it is spread over the remaining programs.
        if (count == 1 && m_patch_count > 1) CopyPatchValue(0, 1, m_patch_count - 1);
    }
    m_panel_rect = ReadRect(ar);
    // The hint is the last field, present only from version 61 on; older files leave it unchanged.
    if (version > 60) m_hint = ar.ReadString();
}

void RegisterControlClasses(ClassRegistry& registry) {
    // The registry is given the address of the static class record, which lives until the program
    // ends.
    registry.Add(&CControl::s_class);
}

}  // namespace kv
