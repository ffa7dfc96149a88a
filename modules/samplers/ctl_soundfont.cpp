/*
 * Holds the SoundFont bank of a document object and the bank and preset chosen for each of 16
 * channels, with a small panel and menus to change them. The patch text is the lasting state: a
 * file path followed by a block of choices, which OnValueChanged splits, loads and applies. A
 * choice from a menu or plug goes through OnCommand into the choice values, then to the plugs and
 * back into the text. While a unit exists it is told of choices by message; otherwise the bank is
 * set directly. Other threads may take the bank through AcquireBank, so ReleaseBank retires it
 * instead of deleting it outright.
 */
#include "modules/samplers/ctl_soundfont.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>

#include "base/notifier.h"
#include "document/archive/archive.h"
#include "document/model/document_seam.h"
#include "document/modules/plug2.h"
#include "engine/core/ug_base.h"
#include "engine/registry/module_info_list.h"
#include "modules/samplers/soundfont_user.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/files/regular_file_stream.h"
#include "platform/menus/menu.h"
#include "platform/messages/message_sink.h"

namespace kv {

// The base class has no creation function; the two classes below each supply one.
const RuntimeClass Ctl_Soundfont_base::s_class{"Ctl_Soundfont_base", 1, false, nullptr, &Ctl_SelfDrawing::s_class};
const RuntimeClass Cosc_sf::s_class{"Cosc_sf", 1, false, &CreateSerializable<Cosc_sf>, &Ctl_Soundfont_base::s_class};
const RuntimeClass Ctl_SamplePlay2::s_class{"Ctl_SamplePlay2", 1, false, &CreateSerializable<Ctl_SamplePlay2>,
                                            &Ctl_Soundfont_base::s_class};

namespace {

// One ",%3d %3d" group: a comma, two 3-character number fields.
bool IsChoiceGroup(const std::string& text, size_t at) {
    // The caller must ensure that eight characters follow from at: the comma at 0, one field at 1
    // to 3, the space at 4, the other field at 5 to 7.
    if (text[at] != ',' || text[at + 4] != ' ') return false;
    for (size_t i : {1, 2, 3, 5, 6, 7}) {
        const char c = text[at + i];
        if (c != ' ' && c != '-' && (c < '0' || c > '9')) return false;
    }
    return true;
}

// Spaces are skipped and a minus counts wherever it stands: " 12" gives 12, " -5" gives -5 and
// three spaces give 0.
int ChoiceNumber(const std::string& text, size_t at) {
    int value = 0;
    bool negative = false;
    for (size_t i = 0; i < 3; ++i) {
        const char c = text[at + i];
        if (c == '-') negative = true;
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Choice-list entries are "text=value" separated by commas: a name from the
// file must hold neither.
std::string ChoiceName(std::string name) {
    // A space takes the place of each separator, so "Pad,Warm=1" becomes "Pad Warm 1" and the list
    // still splits into the right entries.
    for (char& c : name)
        if (c == ',' || c == '=') c = ' ';
    return name;
}

// A menu item shows '&' as an access-key marker: a name from the file
// keeps its '&' as it is.
std::string MenuName(const std::string& name) {
    std::string text;
    for (char c : name) {
        // The marker is doubled: "R&B" becomes "R&&B".
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

constexpr platform::COLORREF kPanelOffColour = platform::Rgb(220, 80, 50);
constexpr platform::COLORREF kPanelRomColour = platform::Rgb(240, 0, 0);
constexpr platform::COLORREF kPanelArrowOutline = platform::Rgb(0, 255, 0);
constexpr platform::COLORREF kPanelArrowFill = platform::Rgb(0, 155, 0);
// The top of a menu row's arrow.
constexpr int PanelArrowTop(int row) { return 3 + 12 * row; }

}  // namespace

Ctl_Soundfont_base::Ctl_Soundfont_base(Module_Info* type) : Ctl_SelfDrawing(type) { SetDatatype(DT_TEXT); }

Ctl_Soundfont_base::~Ctl_Soundfont_base() {
    // ReleaseBank moves the current bank to the retired list, then the second call gives up this
    // document's reference to each retired bank, even one still held elsewhere. No later call
    // could do it.
    ReleaseBank();
    FreeRetiredBanks(true);
}

soundfont_bank* Ctl_Soundfont_base::AcquireBank() const {
    // Sequentially consistent with ReleaseBank's exchange and load: either
    // this load sees the bank gone, or ReleaseBank sees this unit counted.
    m_acquiring.fetch_add(1, std::memory_order_seq_cst);
    soundfont_bank* bank = m_bank.load(std::memory_order_seq_cst);
    // Between the load and this AddRef, the count in m_acquiring is what protects the bank;
    // without it ReleaseBank could drop the last reference in the gap.
    if (bank) bank->AddRef();
    // Release order publishes the AddRef: once ReleaseBank reads zero here, RefCount already
    // includes this reference.
    m_acquiring.fetch_sub(1, std::memory_order_release);
    return bank;
}

// Works in three steps whose order matters: the pointer is cleared so that new callers get null,
// callers already inside AcquireBank are waited for, and only then is the reference count a sound
// basis for freeing.
void Ctl_Soundfont_base::ReleaseBank() {
    soundfont_bank* bank = m_bank.exchange(nullptr, std::memory_order_seq_cst);
    while (m_acquiring.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    // The document keeps its reference while a reader still holds the bank, so the reader's own
    // release is not the last one and the bank is not destroyed on the reader's thread.
    if (bank) m_retired.push_back(bank);
    FreeRetiredBanks(false);
}

void Ctl_Soundfont_base::FreeRetiredBanks(bool all) {
    // A retired bank is no longer reachable, so its count only falls: at 1
    // the reference left is this document's.
    std::erase_if(m_retired, [all](soundfont_bank* bank) {
        // A bank still in use stays listed until a later ReleaseBank or the destructor tries
        // again.
        if (!all && bank->RefCount() > 1) return false;
        soundfont_bank::Release(bank);
        return true;
    });
}

// UpdateStoredText writes 16 groups of 8 characters, 128 in all, after the path. The test runs
// from the end of the value, so a path may itself contain commas. If one group does not match, the
// whole value is taken as a path and choices stays empty.
void Ctl_Soundfont_base::SplitValue(const std::string& value, std::string& path, std::string& choices) {
    choices.clear();
    path = value;
    if (value.size() < kChoicesLength) return;
    const size_t at = value.size() - kChoicesLength;
    for (size_t g = 0; g < 16; ++g)
        if (!IsChoiceGroup(value, at + 8 * g)) return;
    path = value.substr(0, at);
    choices = value.substr(at);
}

void Ctl_Soundfont_base::OnLoaded() {
    Ctl_SelfDrawing::OnLoaded();
    // Takes the same route as a change of the text, so a loaded document gets its bank and choices
    // too.
    OnValueChanged(false);
}

void Ctl_Soundfont_base::OnValueChanged(bool user) {
    Ctl_SelfDrawing::OnValueChanged(user);
    std::string path, choices;
    SplitValue(GetPatchText(-1), path, choices);
    // An empty path leaves the present bank alone; the unload command in OnCommand releases it
    // itself.
    if (path.empty()) return;
    LoadFile(path);
    ApplyStoredChoices(choices);
}

void Ctl_Soundfont_base::LoadFile(const std::string& path) {
    // A change of the choices alone arrives with the same path and must not reload the file. After
    // a failed load m_file_name is empty, so the same path is tried again.
    if (path == m_file_name) return;
    m_file_name.clear();
    m_stored_choices = "x";  // the choices apply again to the new bank
    // The old bank goes before the new one is read, so a failed load leaves no bank.
    ReleaseBank();
    auto* bank = new (std::nothrow) soundfont_bank();
    bool loaded = false;
    if (bank) {
        // This is the document's own reference, the one FreeRetiredBanks expects to be left at a
        // count of 1.
        bank->AddRef();
        const Module_Info_List* registry = GetModuleDatabase();
        std::unique_ptr<std::istream> file = registry ? registry->OpenFileOrEmbedded(path, "sf2") : nullptr;
        // The name as it stands, through the same regular-file opener: a
        // FIFO or device named by a document or a host's chunk is refused
        // at once rather than hanging the host.
        std::string error;
        if (!file) file = platform::OpenRegularFileStream(path, error);
        loaded = file && bank->Load(*file) == 0;
    }
    if (!loaded) {
        platform::MessageBox("Can't load file: " + path, "Korvane", platform::MsgButtons::Ok,
                             platform::MsgIcon::Information);
        soundfont_bank::Release(bank);
    } else {
        // The bank is published only once Load has finished, so a thread that acquires it finds it
        // complete. The message follows the store, so a unit that reacts to it can already reach
        // the new bank.
        m_bank.store(bank, std::memory_order_release);
        m_file_name = path;
        PostToUnitGenerators(UI_BANK_REPLACED, 0);
    }
    Redraw();
}

// Carries the choices from the text to the choice values, the bank or unit, and the plugs. Choices
// equal to m_stored_choices count as applied and are skipped.
void Ctl_Soundfont_base::ApplyStoredChoices(const std::string& choices) {
    soundfont_bank* bank = Bank();
    if (choices == m_stored_choices || !bank) return;
    m_stored_choices = choices;
    // A text without a choice block, such as a newly picked file, starts all channels at bank 0,
    // preset 0.
    const bool stored = choices.size() >= kChoicesLength;
    for (int i = 0; i < 16; ++i) {
        // Group i starts at 8 x i, its numbers 1 and 5 characters further on: for channel index 2
        // they start at 17 and 21.
        const int b = stored ? ChoiceNumber(choices, 1 + 8 * static_cast<size_t>(i)) : 0;
        const int p = stored ? ChoiceNumber(choices, 5 + 8 * static_cast<size_t>(i)) : 0;
        SetChoiceBank(i, b);
        SetChoicePreset(i, p);
    }
    if (!GetUnit()) {
        for (int i = 0; i < 16; ++i) {
            bank->SelectBank(i, ChoiceBank(i));
            bank->SelectPatch(i, ChoicePreset(i));
        }
        if (!stored) {
            // Channel index 9 is MIDI channel 10, the General MIDI drum channel, and 128 is the
            // SoundFont percussion bank. Stored choices are not overridden this way.
            bank->SelectBank(9, 128);
            SyncFromBank();
        }
    } else {
        PostToUnitGenerators(UI_APPLY_CHOICES, 0);
    }
    UpdateBankPlug();
    UpdatePatchPlug();
}

// The opposite direction to ApplyStoredChoices: takes over what the bank has selected, then
// updates only the plugs whose value differs on the current channel.
void Ctl_Soundfont_base::CopySelectionsFromBank() {
    soundfont_bank* bank = Bank();
    if (!bank) return;
    const int c = CurrentChannel();
    const int old_bank = ChoiceBank(c);
    const int old_preset = ChoicePreset(c);
    bool changed = false;
    for (int i = 0; i < 16; ++i) {
        // The comparison must come before the two setters, which overwrite the old choice.
        changed = changed || ChoiceBank(i) != bank->SelectedBank(i) || ChoicePreset(i) != bank->SelectedPreset(i);
        SetChoiceBank(i, bank->SelectedBank(i));
        SetChoicePreset(i, bank->SelectedPreset(i));
    }
    const bool bank_changed = ChoiceBank(c) != old_bank;
    const bool preset_changed = ChoicePreset(c) != old_preset;
    // Both plug updates also store the text, which is why the last step runs only when neither
    // did. A change on channel 5 while channel 1 is shown therefore touches the text alone.
    if (bank_changed) UpdateBankPlug();
    if (preset_changed) UpdatePatchPlug();
    // Choices MIDI made on other channels are stored too, so that saving
    // keeps what plays.
    if (changed && !bank_changed && !preset_changed) UpdateStoredText();
}

void Ctl_Soundfont_base::UpdateBankPlug() {
    if (CPlug2* plug = FindPlugByName("Bank")) {
        plug->SetDefaultValue(std::to_string(ChoiceBank(CurrentChannel())));
        plug->PassUpstream(plug, NC_SOURCE_VALUE);
    }
    // The list of presets depends on the bank, so a new bank also sends out the choices of
    // "Patch", which AdjustEnumList builds for the current channel.
    if (CPlug2* patch = FindPlugByName("Patch")) patch->PassUpstream(patch, NC_SOURCE_CHOICES);
    UpdateStoredText();
}

void Ctl_Soundfont_base::UpdatePatchPlug() {
    if (CPlug2* plug = FindPlugByName("Patch")) {
        plug->SetDefaultValue(std::to_string(ChoicePreset(CurrentChannel())));
        plug->PassUpstream(plug, NC_SOURCE_VALUE);
    }
    UpdateStoredText();
}

void Ctl_Soundfont_base::UpdateStoredText() {
    std::string path, old_choices;
    SplitValue(GetPatchText(-1), path, old_choices);
    // Without a file there is nothing to attach choices to, so the text stays empty.
    if (path.empty()) {
        m_stored_choices.clear();
        return;
    }
    std::string choices;
    char group[16];
    for (int i = 0; i < 16; ++i) {
        // Padding keeps a group at eight characters: bank 128 with preset 5 gives ",128   5". A
        // number wider than three characters would shift the later groups and SplitValue would no
        // longer recognise the block.
        std::snprintf(group, sizeof group, ",%3d %3d", ChoiceBank(i), ChoicePreset(i));
        choices += group;
    }
    // Known as applied, so that storing it does not apply it again.
    m_stored_choices = choices;
    SetPatchText(-1, path + choices);
}

// The menus share one range of command numbers, so m_menu_mode decides whether a number is a
// channel, a bank or a preset. PanelClick and OnPlugValueChanged set it before a command gets
// here.
void Ctl_Soundfont_base::OnCommand(int unused, int command) {
    if (command >= kCmdMenuFirst && command <= kCmdMenuLast) {
        const int v = command - kCmdMenuFirst;
        const int c = CurrentChannel();
        soundfont_bank* bank = Bank();
        if (m_menu_mode == 0) {
            if (v < 16) m_current_channel.store(v, std::memory_order_relaxed);
        } else if (m_menu_mode == 1) {
            if (v > 128) return;
            // A choice that is already current is left alone, so a value that UpdateBankPlug sends
            // out cannot go round again should it come back through OnPlugValueChanged.
            if (ChoiceBank(c) != v) {
                // Stored before UpdateBankPlug, which reads the plug value and the text from the
                // choice.
                SetChoiceBank(c, v);
                if (!GetUnit() && bank) bank->SelectBank(c, v);
                UpdateBankPlug();
            }
        } else {
            if (v > 127) return;
            if (ChoicePreset(c) != v) {
                SetChoicePreset(c, v);
                if (!GetUnit() && bank) bank->SelectPatch(c, v);
                UpdatePatchPlug();
            }
        }
        // With a unit the message is posted even if the choice was already current, and the method
        // ends without a redraw; Refresh redraws while a unit exists.
        if (m_menu_mode != 0 && GetUnit()) {
            PostToUnitGenerators(UI_APPLY_CHOICES, 0);
            return;
        }
        Redraw();
        return;
    }
    if (command == kCmdUnload) {
        // Emptied first: the plug updates below call UpdateStoredText, which would otherwise write
        // choices behind the old path.
        SetPatchText(-1, "");
        ReleaseBank();
        // Forgetting the name lets the same file be loaded again; LoadFile returns early on a name
        // it knows.
        m_file_name.clear();
        Redraw();
        UpdateBankPlug();
        UpdatePatchPlug();
        return;
    }
    Ctl_SelfDrawing::OnCommand(unused, command);
}

void Ctl_Soundfont_base::OnPlugValueChanged(CPlug2* plug) {
    Ctl_SelfDrawing::OnPlugValueChanged(plug);
    if (!plug) return;
    const std::string name = plug->GetName();
    if (name != "Bank" && name != "Patch") return;
    // A plug value is outside input: only real banks and presets become
    // menu commands (a stray value could otherwise name another command).
    const std::string text = plug->GetDefaultText();
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Text with no leading number leaves end at the start and is ignored. A number too large for
    // strtol comes back as its limit and fails the range test, as does 129 for "Bank".
    if (end == text.c_str() || v < 0 || v > (name == "Bank" ? 128 : 127)) return;
    m_menu_mode = name == "Bank" ? 1 : 2;
    OnCommand(0, kCmdMenuFirst + static_cast<int>(v));
}

// Supplies the choices of the "Bank" and "Patch" plugs from the loaded bank; other plugs go to the
// base class.
std::string Ctl_Soundfont_base::AdjustEnumList(CPlug2* plug, const std::string& choices) {
    const std::string name = plug ? plug->GetName() : std::string();
    if (name != "Bank" && name != "Patch") return Ctl_SelfDrawing::AdjustEnumList(plug, choices);
    soundfont_bank* bank = Bank();
    if (!bank || GetPatchText(-1).empty()) return "<none>";
    std::string list;
    char entry[64];
    if (name == "Bank") {
        for (int b = 0; b <= 128; ++b) {
            if (bank->IsBankEmpty(b)) continue;
            std::snprintf(entry, sizeof entry, "Bank %3d=%d", b, b);
            if (!list.empty()) list += ',';
            list += entry;
        }
        return list.empty() ? "Bank 0" : list;
    }
    const int b = ChoiceBank(CurrentChannel());
    for (int p = 0; p < 128; ++p) {
        // Status 0 marks a preset that can be chosen; PanelText shows 1 as empty and other values
        // as an unavailable ROM sample.
        if (bank->GetPresetStatus(b, p) != 0) continue;
        // The shown number counts from 1 and the value from 0, so preset 0 named Piano becomes "
        // 1 - Piano=0".
        std::snprintf(entry, sizeof entry, "%3d - %s=%d", p + 1, ChoiceName(bank->GetPresetName(b, p)).c_str(), p);
        if (!list.empty()) list += ',';
        list += entry;
    }
    return list.empty() ? "<none>" : list;
}

void Ctl_Soundfont_base::Refresh() {
    ug_base* unit = GetUnit();
    if (!unit) return;
    Redraw();
    // A unit of another class leaves the last status as it is.
    if (auto* user = dynamic_cast<ug_soundfont_user*>(unit)) m_unit_status = user->Status();
    SyncFromBank();
}

// Returns the row whose menu should open, or -1 when the click was dealt with here or hit nothing.
// The rectangles follow the positions Draw uses, so both must move together.
int Ctl_Soundfont_base::PanelClick(int x, int y) {
    if (x >= 0 && x <= 33 && y >= 44 && y <= 55) {
        std::string path, choices;
        SplitValue(GetPatchText(-1), path, choices);
        ApplicationContext* app = GetApp();
        // The prompt gets the path without its choices, and the path alone is stored, so picking a
        // file resets the choices of all channels.
        if (app && app->PromptFileName(true, "sf2", path) && !path.empty()) SetPatchText(-1, path);
        return -1;
    }
    soundfont_bank* bank = Bank();
    if (bank && x >= 40 && x <= 62 && y >= 0 && y <= 12) {
        const int c = CurrentChannel();
        bank->SetChannelEnabled(c, !bank->ChannelEnabled(c));
        Redraw();
        return -1;
    }
    for (int row = ShowsChannelRow() ? 0 : 1; row < 3; ++row) {
        const int ry = 3 + 12 * row;
        // The target is a pixel or so larger than the arrow: for row 1 it spans y 14 to 21 and x
        // 91 to 101.
        if (x >= 91 && x <= 101 && y >= ry - 1 && y <= ry + 6) {
            m_menu_mode = row;
            return row;
        }
    }
    return -1;
}

// Row 0 is the channel, 1 the bank and anything else the preset. Draw takes rows 1 and 2 from here
// but paints row 0 itself, since "[OFF]" needs its own colour.
std::string Ctl_Soundfont_base::PanelText(int row) const {
    soundfont_bank* bank = Bank();
    char text[64];
    if (!bank) return row == 0 ? "NOT LOADED" : "";
    const int c = CurrentChannel();
    switch (row) {
        case 0:
            std::snprintf(text, sizeof text, "CH %2d %s", c + 1, bank->ChannelEnabled(c) ? "[ON ]" : "[OFF]");
            return text;
        case 1:
            std::snprintf(text, sizeof text, "BNK %3d", ChoiceBank(c));
            return text;
        default: {
            const int b = ChoiceBank(c), p = ChoicePreset(c);
            const int status = bank->GetPresetStatus(b, p);
            std::snprintf(text, sizeof text, "%d - ", p + 1);
            return text + (status == 0 ? bank->GetPresetName(b, p) : status == 1 ? "EMPTY" : "ROM SAMPLE NA");
        }
    }
}

void Ctl_Soundfont_base::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
    const platform::Font font(skin_font.face, skin_font.size);
    const platform::Font* old_font = dc.SelectFont(&font);
    const unsigned old_align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    const platform::COLORREF old_colour = dc.SetTextColor(skin_font.colour);
    const int old_mode = dc.SetBkMode(platform::TRANSPARENT);

    if (soundfont_bank* bank = Bank()) {
        const int c = CurrentChannel();
        char text[32];
        std::snprintf(text, sizeof text, "CH %2d", c + 1);
        dc.TextOut(0, 0, text);
        if (bank->ChannelEnabled(c)) {
            dc.TextOut(40, 0, "[ON ]");
        } else {
            dc.SetTextColor(kPanelOffColour);
            dc.TextOut(40, 0, "[OFF]");
            dc.SetTextColor(skin_font.colour);
        }
        dc.TextOut(0, 12, PanelText(1));
        dc.TextOut(0, 24, PanelText(2));
        if (m_unit_status != 0) {
            dc.SetTextColor(kPanelRomColour);
            dc.TextOut(50, 12, "ROM SAMPLE");
            dc.SetTextColor(skin_font.colour);
        }
    } else {
        dc.TextOut(0, 0, "NOT LOADED");
    }
    dc.TextOut(1, 44, "[LOAD]");

    dc.SetBkMode(old_mode);
    dc.SetTextColor(old_colour);
    dc.SetTextAlign(old_align);
    // The canvas was given the address of the local font, so the old font must be back before Draw
    // returns.
    dc.SelectFont(old_font);

    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kPanelArrowOutline});
    const platform::Brush old_brush = dc.SelectBrush(platform::Brush::Solid(kPanelArrowFill));
    for (int row = ShowsChannelRow() ? 0 : 1; row < 3; ++row) {
        const int y = PanelArrowTop(row);
        // A triangle pointing down, 8 wide and 4 high; for row 2 it runs from y 27 to 31.
        const platform::Point arrow[3] = {{92, y}, {100, y}, {96, y + 4}};
        dc.Polygon(arrow, 3);
    }
    dc.SelectBrush(old_brush);
    dc.SelectPen(old_pen);
}

// An item's number is kCmdMenuFirst plus the channel, bank or preset itself. Skipped entries leave
// gaps, so OnCommand can get the value back by subtraction.
void Ctl_Soundfont_base::BuildRowMenu(int row, platform::Menu& menu) const {
    char text[300];
    if (row == 0) {
        for (int c = 0; c < 16; ++c) {
            std::snprintf(text, sizeof text, "Chan %2d", c + 1);
            menu.Append(kCmdMenuFirst + c, text);
        }
        return;
    }
    soundfont_bank* bank = Bank();
    // The menu stays empty, and OnLButtonDown then opens none.
    if (!bank) return;
    if (row == 1) {
        for (int b = 0; b <= 128; ++b) {
            if (bank->IsBankEmpty(b)) continue;
            std::snprintf(text, sizeof text, "Bank %3d", b);
            menu.Append(kCmdMenuFirst + b, text);
        }
        return;
    }
    const int b = ChoiceBank(CurrentChannel());
    for (int p = 0; p < 128; ++p) {
        if (bank->GetPresetStatus(b, p) != 0) continue;
        std::snprintf(text, sizeof text, "%3d - ", p + 1);
        // The name is joined as a string, so its length is not bound by the text buffer.
        menu.Append(kCmdMenuFirst + p, text + MenuName(bank->GetPresetName(b, p)));
    }
}

void Ctl_Soundfont_base::OnLButtonDown(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    window.SetSelected(true);
    const int row = PanelClick(x, y);
    if (row >= 0) {
        platform::Menu menu;
        BuildRowMenu(row, menu);
        const int chosen = menu.Empty() ? 0 : window.TrackPopupMenu(menu, platform::Point{92, PanelArrowTop(row)});
        // Only an item of this menu becomes a command.
        if (chosen != 0 && menu.CanAnswer(chosen)) OnCommand(0, chosen);
    }
    window.ReleaseCapture();
}

void Ctl_Soundfont_base::AddContextMenuItems(ContextMenu* menu, int x, int y, int view_kind) {
    Ctl_SelfDrawing::AddContextMenuItems(menu, x, y, view_kind);
    if (menu && OffersUnload()) menu->Append(kCmdUnload, "Unload Soundfont");
}

// ---- the two module classes ------------------------------------------------

CDocOb* Cosc_sf::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Cosc_sf(type); }

void Cosc_sf::Serialize(Archive& ar) {
    // Older archives hold only the CUG part for this class; reading more would consume bytes that
    // belong to the next object. Saving takes the full form.
    if (ar.IsLoading() && ar.GetFileVersion() < 94730) {
        CUG::Serialize(ar);
        return;
    }
    Ctl_Soundfont_base::Serialize(ar);
}

CDocOb* Ctl_SamplePlay2::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_SamplePlay2(type); }

void Ctl_SamplePlay2::Serialize(Archive& ar) {
    if (ar.IsLoading() && ar.GetFileVersion() < 76) {
        // In these archives the base data is read with the enum datatype and the text follows as a
        // separate string. The datatype returns to text before that string is stored, and the
        // reads must keep this order to match the archive.
        SetDatatype(DT_ENUM);
        Ctl_Soundfont_base::Serialize(ar);
        SetDatatype(DT_TEXT);
        StorePatchText(0, ar.ReadString());
        return;
    }
    Ctl_Soundfont_base::Serialize(ar);
}

}  // namespace kv
