#pragma once
// The document objects of the SoundFont modules: "Soundfont Oscillator"
// (Cosc_sf, unit ug_osc_sf) and "Soundfont Player" (Ctl_SamplePlay2, unit
// ug_sample_player2). Both load a SoundFont 2 file into a soundfont_bank,
// keep the chosen bank and preset of each of the 16 MIDI channels and store
// both per program as the control's text value:
//
//   <path>,%3d %3d,%3d %3d,...   (bank, preset of channel slots 0..15)
//
// The 16 choice groups are the last 128 characters; the path is the rest,
// so a path may hold commas.
//
// Choices live in three places kept in step: the bank's selections (what
// plays), this object's choices and the stored text (what is saved). While
// engine units run, the bank's selections change only on the audio thread:
// this object posts code 1 (apply the choices) or 9 (the bank was replaced)
// to its units, and MIDI changes made by the units come back at the next
// Refresh.
//
// GUI thread, except the reads marked for the audio thread.
#include <atomic>
#include <vector>
#include <cstdint>
#include <string>

#include "modules/controls/ctl_self_drawing.h"
#include "modules/samplers/soundfont_bank.h"

namespace kv {

class Ctl_Soundfont_base : public Ctl_SelfDrawing {
public:
    // Requests to the engine units (PostToUnitGenerators).
    enum : int32_t { UI_APPLY_CHOICES = 1, UI_BANK_REPLACED = 9 };
    // Context and pop-up menu command ids.
    static constexpr int kCmdUnload = 34924;
    static constexpr int kCmdMenuFirst = 34927;
    static constexpr int kCmdMenuLast = 35126;
    // Length of the choice part of the value: 16 x ",%3d %3d".
    static constexpr size_t kChoicesLength = 128;

    static const RuntimeClass s_class;

    explicit Ctl_Soundfont_base(Module_Info* type = nullptr);
    ~Ctl_Soundfont_base() override;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void OnLoaded() override;
    void OnCommand(int unused, int command) override;
    std::string AdjustEnumList(CPlug2* plug, const std::string& choices) override;
    void OnPlugValueChanged(CPlug2* plug) override;
    void OnValueChanged(bool user) override;
    // After a unit asked for a redraw: the unit's status and the bank's
    // selections come back into the panel and the value.
    void Refresh() override;
    // The panel: 100 x 56 pixels.
    platform::Size GetSize() override { return {100, 56}; }
    // The three rows (or "NOT LOADED"), "[LOAD]" and the menu arrows, in
    // the skin's "tty" font.
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    // Marks the panel selected, then PanelClick; on a menu arrow the row's
    // menu (channels, non-empty banks, playable presets) is tracked by the
    // window and the chosen item becomes a command.
    void OnLButtonDown(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    // The module's menu in a view: the module's items, then "Unload
    // Soundfont" while a bank is loaded.
    void AddContextMenuItems(ContextMenu* menu, int x, int y, int view_kind) override;
    using Ctl_SelfDrawing::AddContextMenuItems;
    // The pop-up menu of a panel row (0 channel, 1 bank, 2 preset); empty
    // without a bank for the bank and preset rows.
    void BuildRowMenu(int row, platform::Menu& menu) const;

    virtual bool ShowsChannelRow() const { return false; }
    virtual void SyncFromBank() {}

    // The value split at the start of its 128 choice characters, when it
    // ends in 16 ",%3d %3d" groups; otherwise the whole value is the path.
    static void SplitValue(const std::string& value, std::string& path, std::string& choices);
    // Loads the file (from disk or embedded in the document) unless it is
    // the one loaded. "Can't load file: <path>" when it can't be.
    void LoadFile(const std::string& path);
    void ApplyStoredChoices(const std::string& choices);
    void UpdateStoredText();
    void UpdateBankPlug();
    void UpdatePatchPlug();

    // The panel's hit areas: [LOAD] opens the file dialog, [ON ]/[OFF]
    // toggles the current channel; a menu arrow answers its row (0 channel,
    // 1 bank, 2 preset) and sets the menu mode; -1 elsewhere.
    int PanelClick(int x, int y);
    // What the panel shows on its three text rows.
    std::string PanelText(int row) const;
    // The context menu offers "Unload Soundfont" only with a bank.
    bool OffersUnload() const { return Bank() != nullptr; }

    // ---- read by the units (any thread) ----
    soundfont_bank* Bank() const { return m_bank.load(std::memory_order_acquire); }
    // For a unit taking the bank (audio thread): the current bank with a
    // reference the caller owns and must Release, or null. The bank cannot
    // be freed between reading the pointer and taking the reference:
    // ReleaseBank waits for a unit part-way through this (a few
    // instructions; the unit never waits).
    soundfont_bank* AcquireBank() const;
    int CurrentChannel() const { return m_current_channel.load(std::memory_order_relaxed); }
    int ChoiceBank(int slot) const { return m_choices[slot & 15].bank.load(std::memory_order_relaxed); }
    int ChoicePreset(int slot) const { return m_choices[slot & 15].preset.load(std::memory_order_relaxed); }
    int UnitStatus() const { return m_unit_status; }
    const std::string& FileName() const { return m_file_name; }

protected:
    void ReleaseBank();
    void SetChoiceBank(int slot, int bank) { m_choices[slot & 15].bank.store(static_cast<uint8_t>(bank), std::memory_order_relaxed); }
    void SetChoicePreset(int slot, int preset) { m_choices[slot & 15].preset.store(static_cast<int8_t>(preset), std::memory_order_relaxed); }
    // Copies the bank's selections into the choices and updates the plugs
    // of the current channel when they changed.
    void CopySelectionsFromBank();

private:
    struct choice {
        std::atomic<int8_t> preset{0};
        std::atomic<uint8_t> bank{0};
    };

    std::atomic<soundfont_bank*> m_bank{nullptr};
    mutable std::atomic<int32_t> m_acquiring{0};
    // Banks no longer offered, each still holding this document's reference
    // until no unit holds one: the last release, and the freeing, happen on
    // this (the GUI) thread, never on the audio thread. Freed at the next
    // load and with the document.
    std::vector<soundfont_bank*> m_retired;
    void FreeRetiredBanks(bool all);
    int32_t m_unit_status = 0;
    std::atomic<int32_t> m_current_channel{0};
    int32_t m_menu_mode = 0;
    std::string m_file_name;
    std::string m_stored_choices;
    choice m_choices[16];
};

class Cosc_sf : public Ctl_Soundfont_base {
public:
    static const RuntimeClass s_class;
    explicit Cosc_sf(Module_Info* type = nullptr) : Ctl_Soundfont_base(type) {}
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Files before version 94730 hold only the module record.
    void Serialize(Archive& ar) override;
    void SyncFromBank() override { CopySelectionsFromBank(); }
};

class Ctl_SamplePlay2 : public Ctl_Soundfont_base {
public:
    static const RuntimeClass s_class;
    explicit Ctl_SamplePlay2(Module_Info* type = nullptr) : Ctl_Soundfont_base(type) {}
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Files before version 76 hold an integer control and then the value
    // text, which becomes program 0's value.
    void Serialize(Archive& ar) override;
    bool ShowsChannelRow() const override { return true; }
    void SyncFromBank() override { CopySelectionsFromBank(); }
};

}  // namespace kv
