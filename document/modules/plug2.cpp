/*
 * Models a module's connection points in the document. A plug keeps a default value as text and a
 * list of its wires, and looks up its pin in the owner's type by index for most other answers.
 * ConnectTo checks whether two plugs may be joined and leaves making the wire to the container,
 * while AddWire carries the side effects of a new wire, such as growing spares and pairing the two
 * faces of a container boundary. Plugs and wires point at each other, so walks that can change a
 * list use a copy, and deletion unlinks first.
 */
#include "document/modules/plug2.h"

#include <algorithm>

#include "base/conversions.h"
#include "base/leading_number.h"
#include "document/modules/cug.h"
#include "document/modules/line2.h"
#include "document/modules/module_gui.h"
#include "engine/registry/module_info.h"
#include "parameters/variable_holders.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

// Set while a container writes its selection for copying. Per thread: a
// copy is written on the thread that asked for it.
thread_local bool t_selection_copy = false;

// Shows the reason and returns null, so that a failed check in ConnectTo is a single return.
CLine2* Refuse(const char* text) {
    platform::MessageBox(text);
    return nullptr;
}

// An input that takes one wire only: every datatype but MIDI and audio,
// whose inputs add up any number of sources.
bool TakesOneInputAndHasIt(CPlug2* plug) {
    if (plug->GetDirection() != DR_IN || plug->GetWires().empty()) return false;
    const int type = plug->GetDatatype();
    return type != DT_MIDI && type != DT_AUDIO;
}

// Marks a plug as passing a request upstream for as long as it does.
class PassingGuard {
public:
    // m_entered takes the flag's old state before the body sets it: true for the outermost call,
    // false for one that has come back round a loop.
    explicit PassingGuard(bool& flag) : m_flag(flag), m_entered(!flag) { m_flag = true; }
    // Only the guard that set the flag clears it; an inner one must not reopen the plug while the
    // outer call still runs.
    ~PassingGuard() {
        if (m_entered) m_flag = false;
    }
    bool Entered() const { return m_entered; }

private:
    bool& m_flag;
    bool m_entered;
};

}  // namespace

// ---- CPlug2 ------------------------------------------------------------------

const RuntimeClass CPlug2::s_class{"CPlug2", 2, true, &CreateSerializable<CPlug2>,
                                   &Serializable::s_class};

CPlug2::CPlug2(CUG* owner, int pin_index)
    : m_pin_index(static_cast<uint16_t>(pin_index)), m_owner(owner) {
    // The lookup needs the owner and index set above. Without a pin the default text is left as it
    // was.
    if (const InterfaceObject* pin = GetPinInfo()) m_default_text = pin->GetDefault();
}

CPlug2::~CPlug2() {
    // Wires go before the owner is told, so the removal notice comes from a plug that holds none.
    DeleteWires();
    if (m_owner) m_owner->Notify(NC_CHILD_REMOVED, reinterpret_cast<intptr_t>(this));
    m_value_holder.reset();
}

void CPlug2::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteUInt16(m_pin_index);
        ar.WriteString(m_default_text);
        // During a selection copy the unselected wires are left out; the others keep their order.
        if (t_selection_copy) {
            std::vector<CLine2*> copied;
            for (CLine2* wire : m_wires)
                if (wire->IsSelected()) copied.push_back(wire);
            ar.WriteObjectList(copied);
        } else {
            ar.WriteObjectList(m_wires);
        }
        return;
    }
    m_pin_index = ar.ReadUInt16();
    m_default_text = ar.ReadString();
    // In files up to version 35 no wire list is read here. ListWire is used instead of AddWire so
    // that loading neither grows spares nor pairs plugs.
    if (ar.GetFileVersion() > 35) {
        for (CLine2* wire : ar.ReadObjectList<CLine2>())
            if (wire) ListWire(wire);
    }
}

void CPlug2::OnLoadAborted() {
    // The wires are dropped, not deleted, and with the owner cleared the destructor sends no
    // notice.
    m_wires.clear();
    m_owner = nullptr;
}

const InterfaceObject* CPlug2::GetPinInfo() const {
    if (!m_owner || !m_owner->GetType()) return nullptr;
    const std::vector<InterfaceObject>& pins = m_owner->GetType()->GetPins();
    // An index past the type's pins gives null, which IsHidden treats as hidden and ConnectTo
    // turns down.
    return m_pin_index < pins.size() ? &pins[m_pin_index] : nullptr;
}

int32_t CPlug2::GetPinFlags() const {
    const InterfaceObject* pin = GetPinInfo();
    return pin ? pin->GetFlags() : 0;
}

int CPlug2::GetDirection() const {
    const InterfaceObject* pin = GetPinInfo();
    return pin ? pin->GetDirection() : DR_PARAMETER;
}

int CPlug2::GetChoiceMaximum() { return GetMaximum(); }

int CPlug2::GetChoiceMinimum() { return GetMinimum(); }

plug_range CPlug2::GetRangeText() {
    CPlug2* source = GetTypeSource();
    // Another plug that gives this one its type also gives the range; otherwise the own pin does,
    // and without a pin the range stays as default-built.
    if (source && source != this) return source->GetRangeText();
    plug_range range;
    if (const InterfaceObject* pin = GetPinInfo()) pin->GetRange(range);
    return range;
}

int CPlug2::GetDatatype() {
    // The source a walk reaches is never an IO plug, so its own type
    // source is itself: no further walk.
    CPlug2* source = GetTypeSource();
    if (source && source != this) return source->GetDatatype();
    const InterfaceObject* pin = GetPinInfo();
    return pin ? pin->GetDatatype() : DT_TEXT;
}

// An input hands the request to the far plug of each wire that ends here. A plug of any other
// direction hands it to its owner, which decides where it goes on.
void CPlug2::PassUpstream(CPlug2* origin, int code) {
    PassingGuard guard(m_passing_upstream);
    // The request has come round a wiring loop; going on would recurse without end.
    if (!guard.Entered()) return;
    if (GetDirection() == DR_IN) {
        // A copy, so that a change to m_wires while the request is handled cannot upset the walk.
        const std::vector<CLine2*> wires = m_wires;
        for (CLine2* wire : wires)
            if (wire->GetTo() == this && wire->GetFrom()) wire->GetFrom()->PassUpstream(origin, code);
        return;
    }
    if (m_owner) m_owner->OnDownstreamNotify(this, origin, code);
}

void CPlug2::AddWire(CLine2* wire) {
    // Listed before the size tests below, which therefore see 1 for the first wire.
    m_wires.push_back(wire);
    if (m_owner) m_owner->OnWireAdded(wire);
    const int32_t flags = GetPinFlags();

    // A value output shows the value of the input it first drives.
    if ((flags & IOF_VALUE_OUTPUT) && m_wires.size() == 1) {
        // Only the first wire sets the value; an input driven later leaves it alone.
        CPlug2* destination = wire->GetTo();
        if (destination && destination != this) SetDefaultValue(destination->GetValueText());
    }

    // The first wire of an auto-duplicating copy leaves a new unwired copy
    // behind it (and on the other face of an IO pair, unless that face's
    // plug is wired already, which made the spares then).
    if ((flags & IOF_AUTODUPLICATE) && m_wires.size() == 1 && m_owner) {
        bool grow = true;
        // A wired partner stops the growth. An unwired partner gets a spare on its own face and
        // this face grows too. Without a partner only this face grows.
        if (CPlug2* partner = GetPartner()) {
            if (!partner->m_wires.empty()) {
                grow = false;
            } else if (CUG* other_face = partner->GetOwner()) {
                if (const InterfaceObject* pin = partner->GetPinInfo())
                    other_face->CreatePlug(partner->GetPinIndex(), *pin);
            }
        }
        if (grow) {
            // In an IO plug that has just been paired this name is already set, and
            // CPlugNameable::SetName returns at once.
            if (flags & IOF_RENAMEABLE) {
                if (CPlug2* other = wire->OtherEnd(this)) SetName(other->GetName());
            }
            if (const InterfaceObject* pin = GetPinInfo()) m_owner->CreatePlug(m_pin_index, *pin);
        }
    }

    // A new wire can change where a choice list comes from, so the plugs upstream are told, with
    // this plug as origin.
    if (GetDatatype() == DT_ENUM) PassUpstream(this, NC_SOURCE_CHOICES);
}

// A plain plug is named by its pin, so a rename is ignored; CPlugNameable keeps a name of its own.
void CPlug2::SetName(const std::string& /*name*/) {}

std::string CPlug2::GetUnitLabel() { return GetDatatype() == DT_AUDIO ? "Volts" : ""; }

bool CPlug2::CanRename() {
    const int32_t flags = GetPinFlags();
    if (!(flags & IOF_RENAMEABLE)) return false;
    // An unwired auto-duplicating plug is a spare and cannot be renamed, unless its partner on the
    // other face is wired.
    if ((flags & IOF_AUTODUPLICATE) && m_wires.empty()) {
        CPlug2* partner = GetPartner();
        return partner && !partner->m_wires.empty();
    }
    return true;
}

bool CPlug2::IsEditable() {
    if (IsHidden()) return false;
    const int32_t flags = GetPinFlags();
    if (GetDirection() == DR_OUT && !(flags & IOF_VALUE_OUTPUT)) return false;
    // The same spare rule as in CanRename, but applied without regard to IOF_RENAMEABLE.
    if ((flags & IOF_AUTODUPLICATE) && m_wires.empty()) {
        CPlug2* partner = GetPartner();
        if (!partner || partner->m_wires.empty()) return false;
    }
    return true;
}

std::string CPlug2::GetValueText() {
    // Without a holder the stored text is the value. With one the holder is read, so a change made
    // there shows although m_default_text still has the old text.
    if (!m_value_holder) return m_default_text;
    switch (GetDatatype()) {
        case DT_TEXT:
            if (auto* text = dynamic_cast<variable_text*>(m_value_holder.get())) return text->GetText();
            return {};
        case DT_AUDIO:
            // The holder keeps a tenth of the displayed number: a held 0.5 is shown as 5 volts,
            // formatted with three decimals.
            if (auto* value = dynamic_cast<variable_float_normalised*>(m_value_holder.get()))
                return FormatDecimals(static_cast<double>(value->GetValue()) * 10.0, 3);
            return {};
        default:
            return {};
    }
}

void CPlug2::SetValueText(const std::string& text) {
    SetDefaultValue(text);
    // Sent even when SetDefaultValue found the text unchanged and returned early.
    Notify(NC_VALUE_CHANGED, 0);
}

std::string CPlug2::GetName() {
    const InterfaceObject* pin = GetPinInfo();
    return pin ? pin->GetName() : std::string();
}

std::string CPlug2::GetEnumList() {
    // Never null, since a plug without another source is its own. The source's owner, not this
    // plug's, adjusts the list.
    CPlug2* source = FindChoiceSource();
    const InterfaceObject* pin = source->GetPinInfo();
    std::string choices = pin ? pin->GetEnumList() : std::string();
    if (CUG* module = source->GetOwner()) choices = module->AdjustEnumList(source, choices);
    return choices;
}

std::string CPlug2::GetHint() {
    const InterfaceObject* pin = GetPinInfo();
    return pin ? pin->GetNotes() : std::string();
}

std::string CPlug2::GetFileExtension() {
    CPlug2* source = GetTypeSource();
    if (source && source != this) return source->GetFileExtension();
    // For a file-name pin the choice list text serves as the extension, including any adjustment
    // by the owner.
    return (GetPinFlags() & IOF_FILENAME) ? GetEnumList() : std::string();
}

bool CPlug2::IsFileName() {
    CPlug2* source = GetTypeSource();
    if (source && source != this) return source->IsFileName();
    return (GetPinFlags() & IOF_FILENAME) != 0;
}

// Returns the new wire or null. Impossible pairs and a missing container give null silently; the
// rule checks in between show a message.
CLine2* CPlug2::ConnectTo(CPlug2* other) {
    if (!other || other == this) return nullptr;
    // Plugs whose pin the type lacks are not shown and take no wires; nor
    // are the two faces of one IO pair wired to each other.
    if (!GetPinInfo() || !other->GetPinInfo()) return nullptr;
    if (GetPartner() == other) return nullptr;

    const int direction = GetDirection();
    const int other_direction = other->GetDirection();
    // This also turns down two unpaired IO plugs, as both have DR_CONTAINER_IO.
    if (direction == other_direction) return Refuse(kMsgSameDirection);
    // Types are compared only when neither end is an unpaired IO plug, so the type never stops
    // such a plug from being wired.
    if (direction != DR_CONTAINER_IO && other_direction != DR_CONTAINER_IO &&
        GetDatatype() != other->GetDatatype()) {
        return Refuse(kMsgDifferentTypes);
    }
    if (TakesOneInputAndHasIt(this) || TakesOneInputAndHasIt(other)) return Refuse(kMsgOneInputOnly);
    // All inputs on one enum output must offer the same choices. The lists are compared as text
    // with that of the first input driven, so "a,b" and "a,b,c" clash.
    if (other_direction == DR_OUT && other->GetDatatype() == DT_ENUM && !other->m_wires.empty()) {
        CPlug2* driven = other->GetConnectedPlug();
        if (driven && GetEnumList() != driven->GetEnumList()) return Refuse(kMsgListIncompatible);
    }
    // The same rule with the roles swapped, for a connection begun at the output.
    if (direction == DR_OUT && GetDatatype() == DT_ENUM && !m_wires.empty()) {
        CPlug2* driven = GetConnectedPlug();
        if (driven && other->GetEnumList() != driven->GetEnumList()) return Refuse(kMsgWrongListbox);
    }
    // MIDI and audio inputs pass the one-wire rule, so a second wire between the same two plugs is
    // caught here.
    if (IsConnectedTo(other)) return Refuse(kMsgAlreadyConnected);

    ModuleHolder* holder = GetContainer();
    if (!holder) return nullptr;
    m_owner->SetModified();
    ApplicationContext* app = m_owner->GetApp();
    // The sound stops while the wire is made and restarts only if it was running, even when
    // Connect gives null.
    const bool running = app && app->IsSoundRunning();
    if (running) app->StopSound();
    CLine2* wire = holder->Connect(this, other);
    if (running) app->StartSound();
    return wire;
}

void CPlug2::SetDefaultValue(const std::string& text) {
    // Equal text leaves the document unmodified and the owner untold.
    if (text == m_default_text) return;
    m_default_text = text;
    // The holder is updated before the owner is told, so a GetValueText made in response already
    // gives the new value.
    if (m_value_holder) PushValueToHolder();
    if (m_owner) {
        m_owner->OnPlugValueChanged(this);
        m_owner->SetModified();
    }
}

int CPlug2::CountLiveConnections() const {
    int live = 0;
    for (const CLine2* wire : m_wires) {
        const CPlug2* other = wire->OtherEnd(this);
        // Wires to a disabled or ownerless plug do not count: two wires, one of them to a disabled
        // module, give 1.
        if (other && other->GetOwner() && !other->GetOwner()->IsDisabled()) ++live;
    }
    return live;
}

bool CPlug2::TakesFixedValue() const {
    const int direction = GetDirection();
    // An input fed only by disabled modules therefore goes back to its fixed value.
    if (direction == DR_IN || direction == DR_PARAMETER) return CountLiveConnections() == 0;
    return direction == DR_OUT && (GetPinFlags() & IOF_VALUE_OUTPUT);
}

bool CPlug2::IsSpareAutoDuplicate() const {
    if (!(GetPinFlags() & IOF_AUTODUPLICATE) || !m_wires.empty()) return false;
    // A wired partner keeps this plug in use although it has no wire itself.
    const CPlug2* partner = GetPartner();
    return !partner || partner->m_wires.empty();
}

bool CPlug2::HasEnginePlug() const { return GetPinInfo() && !IsSpareAutoDuplicate(); }

bool CPlug2::IsShownInStructure() {
    if (GetDirection() == DR_PARAMETER || IsHidden()) return false;
    return !(m_wires.empty() && (GetPinFlags() & IOF_HIDE_UNCONNECTED));
}

bool CPlug2::IsHidden() const { return m_hidden || !GetPinInfo(); }

void CPlug2::SetPosition(int x, int y) {
    m_position = Point{x, y};
    // The wires are told because their ends move with the plug.
    NotifyWires(NC_RECT_CHANGED, 0);
}

// The first wire alone decides, however many there are; ConnectTo's list checks rest on this.
CPlug2* CPlug2::GetConnectedPlug() const { return m_wires.empty() ? nullptr : OtherEnd(m_wires.front()); }

bool CPlug2::IsConnectedTo(const CPlug2* plug) const {
    return std::any_of(m_wires.begin(), m_wires.end(), [plug](const CLine2* wire) {
        return wire->GetFrom() == plug || wire->GetTo() == plug;
    });
}

void CPlug2::NotifyWires(int code, intptr_t data) {
    // A copy, as a notified wire may lead to changes in m_wires.
    const std::vector<CLine2*> wires = m_wires;
    for (CLine2* wire : wires) wire->Notify(code, data);
}

void CPlug2::TakeWiresFrom(CPlug2* old_plug) {
    ModuleHolder* holder = GetContainer();
    if (!holder || !old_plug || old_plug == this) return;
    // The copy is needed because Connect may change the old plug's list. ConnectTo's checks do not
    // run, and nothing here takes the old wires away.
    const std::vector<CLine2*> wires = old_plug->m_wires;
    for (CLine2* wire : wires)
        if (CPlug2* other = wire->OtherEnd(old_plug)) holder->Connect(other, this);
}

void CPlug2::DeleteWires() {
    while (!m_wires.empty()) {
        CLine2* wire = m_wires.front();
        // Both sides are unlinked before the delete, so each pass takes one entry off and the loop
        // ends without relying on Delete to do it.
        wire->ForgetPlug(this);
        m_wires.erase(m_wires.begin());
        wire->Delete();
    }
}

void CPlug2::RemoveWire(CLine2* wire) {
    auto it = std::find(m_wires.begin(), m_wires.end(), wire);
    // A wire that is not listed ends here, so a repeated removal does not reach RemoveSparePlug.
    if (it == m_wires.end()) return;
    m_wires.erase(it);
    // May delete this plug: nothing may follow.
    if (m_owner) m_owner->RemoveSparePlug(this);
}

// Unlike AddWire this has no side effects: no notice to the owner, no spare, no pairing. Null and
// duplicates are ignored.
void CPlug2::ListWire(CLine2* wire) {
    if (wire && std::find(m_wires.begin(), m_wires.end(), wire) == m_wires.end()) m_wires.push_back(wire);
}

// Unlike RemoveWire, this cannot lead to the plug's own deletion.
void CPlug2::UnlistWire(CLine2* wire) { std::erase(m_wires, wire); }

ModuleHolder* CPlug2::GetContainer() const { return m_owner ? m_owner->GetModuleHolder() : nullptr; }

UPlug* CPlug2::GetUnitPlug() const { return m_owner ? m_owner->GetUnitPlug(this) : nullptr; }

CVisualOb* CPlug2::CreateVisual(int kind) {
    ModuleGui* gui = GetModuleGui();
    // Any view kind but the structure view gives null, as does a missing GUI.
    return kind == VIEW_STRUCTURE && gui ? gui->CreatePlugVisual(*this) : nullptr;
}

void CPlug2::CreateValueHolder() {
    switch (GetDatatype()) {
        case DT_TEXT: m_value_holder = std::make_unique<variable_text>(); break;
        // The code that reads and fills the holder casts it to variable_float_normalised, so the
        // class made here must derive from that.
        case DT_AUDIO: m_value_holder = std::make_unique<variable_float_normalised2>(); break;
        // Other types need no holder; GetValueText then returns the default text.
        default: m_value_holder.reset(); return;
    }
    PushValueToHolder();
}

void CPlug2::PushValueToHolder() {
    switch (GetDatatype()) {
        case DT_TEXT:
            if (auto* text = dynamic_cast<variable_text*>(m_value_holder.get())) text->SetText(m_default_text);
            break;
        case DT_AUDIO:
            // The reverse of the factor in GetValueText: the text "5" is held as 0.5.
            if (auto* value = dynamic_cast<variable_float_normalised*>(m_value_holder.get()))
                value->SetValue(ClampToFloat(StringToDouble(m_default_text) * 0.1));
            break;
        default:
            break;
    }
}

// A type not listed gets 0 in both states, so highlighting makes no difference to it.
uint32_t CPlug2::GetWireColour(int datatype, bool highlighted) {
    switch (datatype) {
        case DT_ENUM: return highlighted ? 0x00C800 : 0x006400;
        case DT_TEXT: return highlighted ? 0x0000C8 : 0x000064;
        case DT_MIDI: return highlighted ? 0x00C8C8 : 0x006464;
        case DT_DOUBLE: return highlighted ? 0xC8C800 : 0x646400;
        case DT_AUDIO: return highlighted ? 0xFF3200 : 0x960000;
        default: return 0;
    }
}

// A plain switch that does not count nested calls. It must be turned off after the copy, or later
// saves on this thread would write selected wires only.
void CPlug2::SetSelectionCopy(bool on) { t_selection_copy = on; }

bool CPlug2::IsSelectionCopy() { return t_selection_copy; }

// The choice-source walk. Two passes from this plug S: the first follows
// the partner link of a plug whose direction is DR_IN and the first wire
// of any other plug; the second the same with DR_OUT. A pass stops at a
// missing link, back at S, at an unpaired IO plug, or at a plug it met
// before (a loop through a container); when its last plug is not an IO
// plug, that plug is the source. Without one, S is its own source.
CPlug2* CPlug2::FindChoiceSource() {
    std::vector<const CPlug2*> visited;
    for (const int pass : {DR_IN, DR_OUT}) {
        CPlug2* current = this;
        // Each pass starts afresh, so plugs met in the first do not stop the second.
        visited.assign(1, this);
        for (;;) {
            // Take an IO input S on a container whose partner P is wired to an inner input X
            // without a partner. The first pass goes from S to P by the link and to X by the wire,
            // then stops; X is not an IO plug, so it is the source.
            CPlug2* next = current->GetDirection() == pass ? current->GetPartner() : current->GetConnectedPlug();
            if (!next || next == this || next->GetDirection() == DR_CONTAINER_IO) break;
            if (std::find(visited.begin(), visited.end(), next) != visited.end()) break;
            visited.push_back(next);
            current = next;
        }
        if (!dynamic_cast<CPlugIO2*>(current)) return current;
    }
    return this;
}

CPlug2* CPlug2::OtherEnd(const CLine2* wire) const { return wire ? wire->OtherEnd(this) : nullptr; }

// ---- CPlugNameable -----------------------------------------------------------

const RuntimeClass CPlugNameable::s_class{"CPlugNameable", 1, false,
                                          &CreateSerializable<CPlugNameable>, &CPlug2::s_class};

CPlugNameable::CPlugNameable(CUG* owner, int pin_index) : CPlug2(owner, pin_index) {
    // The pin's name is only the starting value; later renames leave the pin alone.
    if (const InterfaceObject* pin = GetPinInfo()) m_name = pin->GetName();
}

void CPlugNameable::Serialize(Archive& ar) {
    CPlug2::Serialize(ar);
    if (ar.IsStoring())
        ar.WriteString(m_name);
    else
        m_name = ar.ReadString();
}

void CPlugNameable::SetName(const std::string& name) {
    if (name == m_name) return;
    m_name = name;
    // The new name is stored first, since listeners get a pointer to m_name.
    Notify(NC_NAME_CHANGED, reinterpret_cast<intptr_t>(&m_name));
    if (m_owner) {
        m_owner->OnPlugRenamed(this);
        m_owner->SetModified();
    }
    // The partner stops at the equal name.
    if (CPlug2* partner = GetPartner()) partner->SetName(name);
}

// ---- CPlugIO2 ----------------------------------------------------------------

const RuntimeClass CPlugIO2::s_class{"CPlugIO2", 1, false, &CreateSerializable<CPlugIO2>,
                                     &CPlugNameable::s_class};

CPlugIO2::CPlugIO2(CUG* owner, int pin_index) : CPlugNameable(owner, pin_index) {
    const InterfaceObject* pin = GetPinInfo();
    // Without a pin the plug starts unpaired; AddWire sets the direction when it pairs.
    m_direction = pin ? pin->GetDirection() : DR_CONTAINER_IO;
}

// Clears the partner's pointer back to this plug, which would otherwise dangle.
CPlugIO2::~CPlugIO2() { Unpair(); }

void CPlugIO2::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        CPlugNameable::Serialize(ar);
        ar.WriteUInt16(static_cast<uint16_t>(m_direction));
        ar.WriteObject(m_partner);
        return;
    }
    const int version = ar.GetFileVersion();
    // Files before version 29 have no CPlugNameable part; their name follows the direction and is
    // read below.
    if (version > 28)
        CPlugNameable::Serialize(ar);
    else
        CPlug2::Serialize(ar);
    m_direction = ar.ReadUInt16();
    // A direction no plug has reads as an unpaired plug's.
    if (m_direction > DR_PARAMETER) m_direction = DR_CONTAINER_IO;
    if (version < 29) m_name = ar.ReadString();
    m_partner = ar.ReadObject<CPlugIO2>();
}

void CPlugIO2::OnLoadAborted() {
    // Clearing the link without touching the partner leaves Unpair in the destructor nothing to
    // follow.
    m_partner = nullptr;
    CPlugNameable::OnLoadAborted();
}

void CPlugIO2::PassUpstream(CPlug2* origin, int code) {
    // An input goes along its wires as in CPlug2; any other direction crosses to the partner, and
    // so over the container's boundary.
    if (GetDirection() == DR_IN) {
        CPlug2::PassUpstream(origin, code);
        return;
    }
    // Taken only after the input branch: CPlug2::PassUpstream guards with the same flag and would
    // stop at once if it were already set.
    PassingGuard guard(m_passing_upstream);
    if (!guard.Entered()) return;
    if (m_partner) m_partner->PassUpstream(origin, code);
}

// Pairing: the first wire of an unpaired plug links it with the spare on
// the other face of its container boundary (on the container when this
// plug is on the IO module, on the IO module when it is on the container).
// The face that drives an input becomes DR_OUT and its partner DR_IN, the
// partner taking the input's value; otherwise this plug becomes DR_IN and
// the partner DR_OUT. Both take the name of the plug at the wire's other
// end. The CPlug2 part then grows spares on both faces.
void CPlugIO2::AddWire(CLine2* wire) {
    bool paired_now = false;
    if (!m_partner) {
        CPlug2* other_end = wire->OtherEnd(this);
        CPlugIO2* partner = FindOtherFaceSpare();
        if (partner) {
            // The link must exist before SetName below, which passes the name on to the partner.
            LinkPartner(partner);
            paired_now = true;
            // Wired to an input that shows "5", this plug becomes DR_OUT, and the partner becomes
            // DR_IN with the value "5".
            if (other_end && other_end->GetDirection() == DR_IN) {
                m_direction = DR_OUT;
                partner->m_direction = DR_IN;
                partner->SetDefaultValue(other_end->GetValueText());
            } else {
                m_direction = DR_IN;
                partner->m_direction = DR_OUT;
            }
            if (other_end) SetName(other_end->GetName());
        }
    }
    // Pairing comes first because this call looks up the partner to grow a spare on each face.
    CPlug2::AddWire(wire);
    if (paired_now && m_partner) m_partner->SetName(GetName());
}

CPlug2* CPlugIO2::FindPartner() {
    // Links a spare when there is none yet, but sets no direction, name or value as AddWire does.
    if (!m_partner) {
        if (CPlugIO2* partner = FindOtherFaceSpare()) LinkPartner(partner);
    }
    return m_partner;
}

void CPlugIO2::CheckPartner() {
    // A link is kept only if it points back here, belongs to an owned plug and is not to this plug
    // itself.
    if (m_partner && (m_partner->m_partner != this || !m_partner->GetOwner() || m_partner == this))
        m_partner = nullptr;
}

void CPlugIO2::Unpair() {
    // The partner's pointer is cleared only if it leads here, so dropping a one-sided link cannot
    // break another pair.
    if (m_partner && m_partner->m_partner == this) m_partner->m_partner = nullptr;
    m_partner = nullptr;
}

CPlugIO2* CPlugIO2::FindOtherFaceSpare() const {
    if (!m_owner) return nullptr;
    CUG* face = nullptr;
    // A plug on an IO module looks to the container's face and one on a container to its IO
    // module; any other owner has no second face.
    if (m_owner->GetTypeFlags() & MTF_IO)
        face = m_owner->GetContainerModule();
    else if (auto* holder = dynamic_cast<ModuleHolder*>(m_owner))
        face = holder->GetIoModule();
    if (!face) return nullptr;
    auto* spare = dynamic_cast<CPlugIO2*>(face->FindLastContainerIOPlug());
    if (!spare || spare == this || spare->m_partner) return nullptr;
    return spare;
}

// Both callers check that this plug is unpaired, and FindOtherFaceSpare that the partner is, so no
// earlier link is overwritten.
void CPlugIO2::LinkPartner(CPlugIO2* partner) {
    m_partner = partner;
    partner->m_partner = this;
}

// ---- CPlugControled ----------------------------------------------------------

const RuntimeClass CPlugControled::s_class{"CPlugControled", 1, false,
                                           &CreateSerializable<CPlugControled>,
                                           &CPlugNameable::s_class};

// Starts with no owner, pin or holder; Serialize reads the index and fields and then makes the
// holder.
CPlugControled::CPlugControled() : CPlugNameable(nullptr, 0xFFFF) {}

CPlugControled::CPlugControled(CUG* owner, int pin_index, int kind, int datatype,
                               const std::string& default_text, const std::string& file_extension)
    : CPlugNameable(owner, pin_index), m_kind(kind), m_datatype(datatype), m_file_extension(file_extension) {
    // Any other kind keeps the name that the base constructor took from the pin.
    switch (kind) {
        case DR_IN: m_name = "Input"; break;
        case DR_OUT: m_name = "Output"; break;
        case DR_PARAMETER: m_name = "Parameter"; break;
        default: break;
    }
    // Replaces the pin's default, and must precede CreateValueHolder, which copies this text into
    // the holder.
    m_default_text = default_text;
    CreateValueHolder();
}

void CPlugControled::Serialize(Archive& ar) {
    CPlugNameable::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteInt32(m_kind);
        ar.WriteInt32(m_datatype);
        ar.WriteString(m_file_extension);
        return;
    }
    m_kind = ar.ReadInt32();
    m_datatype = ar.ReadInt32();
    m_file_extension = ar.ReadString();
    // Comes last, once the default text that fills the holder and the other fields have been read.
    CreateValueHolder();
}

}  // namespace kv
