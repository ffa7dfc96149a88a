/*
 * Gives a module with programs its program box and its program and bank files. Draw paints the box
 * and records where the EDIT text lies, and OnLButtonDown tests clicks against that record. Menu
 * choices and file commands both enter through OnCommand; the file commands continue to LoadFx or
 * SaveFx, which pick the chunk or the native format by KeepsProgramsAsChunk. Dialogs and the box's
 * visuals come from a process-wide ProgramBoxGui that may be null, in which case those steps do
 * nothing.
 */
#include "document/containers/cug_with_patches.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "base/conversions.h"
#include "base/notifier.h"
#include "document/model/document_seam.h"
#include "engine/registry/module_info_list.h"
#include "base/enum_list.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/menus/menu.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

// Not owned here: whoever sets it must keep the object alive until the pointer is replaced or
// cleared. The atomic protects the pointer alone, not the object behind it.
std::atomic<ProgramBoxGui*> g_program_box_gui{nullptr};

// The program menu lists at most the items the module's program commands
// reach (a range list may be huge).
constexpr int kMaxProgramMenuItems = CMD_PROGRAM_LAST - CMD_PROGRAM_FIRST + 1;

// The menu triangle of the program box.
constexpr platform::Point kTriangle[3] = {{118, 2}, {126, 2}, {122, 6}};

// The parameter's first parameter of that name (per program or not).
generic_parameter* FindAnyParameter(HasParameters& object, std::string_view name) {
    // When both kinds have a parameter of this name, the one found with false wins.
    generic_parameter* found = object.FindParameter(name, false);
    return found ? found : object.FindParameter(name, true);
}

}  // namespace

void SetProgramBoxGui(ProgramBoxGui* gui) { g_program_box_gui.store(gui); }
ProgramBoxGui* GetProgramBoxGui() { return g_program_box_gui.load(); }

const RuntimeClass CUG_with_patches::s_class{"CUG_with_patches", 1, false,
                                             &CreateSerializable<CUG_with_patches>, &CUG::s_class};

void CUG_with_patches::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    // The box is added to a frame that CUG has already built.
    if (ProgramBoxGui* gui = GetProgramBoxGui(); gui && frame) gui->AddProgramBox(frame, *this);
}

void CUG_with_patches::OnCommand(int unused, int command) {
    switch (command) {
        case CMD_PATCH_COPY: OpenPatchCopyDialog(); return;
        case CMD_LOAD_BANK: LoadFx(false, {}); return;
        case CMD_SAVE_BANK: SaveFx(false, {}); return;
        case CMD_LOAD_PROGRAM: LoadFx(true, {}); return;
        case CMD_SAVE_PROGRAM: SaveFx(true, {}); return;
        default: CUG::OnCommand(unused, command); return;
    }
}

void CUG_with_patches::OpenPanel() {
    if (DocumentContext* document = GetDocument()) document->OpenView(this, VIEW_PANEL, GetName(), -1);
}

void CUG_with_patches::OpenPatchCopyDialog() {
    if (ProgramBoxGui* gui = GetProgramBoxGui()) gui->RunPatchCopyDialog(*this);
}

CVisualOb* CUG_with_patches::CreatePatchSelector(CVisualOb* visual) {
    ProgramBoxGui* gui = GetProgramBoxGui();
    // Without a GUI, the caller gets its own visual back unchanged, so the result can be used in
    // its place; a null visual is returned as null.
    return gui && visual ? gui->CreatePatchSelector(*this, visual) : visual;
}

void CUG_with_patches::NotifyProgramsChanged() { Notify(NC_REDRAW, 0); }

// ---- the program box ------------------------------------------------------------

void CUG_with_patches::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
    const platform::Font font(skin_font.face, skin_font.size);
    const platform::Font* old_font = dc.SelectFont(&font);
    const unsigned old_align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    const platform::COLORREF old_colour = dc.SetTextColor(skin_font.colour);
    const int old_mode = dc.SetBkMode(platform::TRANSPARENT);

    generic_parameter* name = FindAnyParameter(*this, "Program Name");
    generic_parameter* program = FindAnyParameter(*this, "Program");
    if (name && program) {
        char number[16];
        // The stored program counts from 0 and the display from 1, padded to three places: value
        // text "4" is shown as "  5 ". An int takes at most 11 characters, so with the space and
        // the end mark 13 of the 16 bytes are used.
        std::snprintf(number, sizeof number, "%3d ", StringToLong(program->GetValueText(), 10) + 1);
        dc.TextOut(0, 0, number + name->GetDisplayText());
    }
    const platform::Size edit = dc.GetTextExtent("EDIT");
    // Right-aligned at x = 126 and measured anew on each draw, since the skin font sets the size.
    // Text 24 wide and 10 high gives (102, 20, 126, 30).
    m_edit_button = platform::Rect{126 - edit.cx, 20, 126, 20 + edit.cy};
    dc.TextOut(m_edit_button.left, m_edit_button.top, "EDIT");

    dc.SetBkMode(old_mode);
    dc.SetTextColor(old_colour);
    dc.SetTextAlign(old_align);
    // The font is a local object, so the canvas must let go of it before this function returns.
    dc.SelectFont(old_font);

    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, 0x00FF00});
    const platform::Brush old_brush = dc.SelectBrush(platform::Brush::Solid(0x009B00));
    dc.Polygon(kTriangle, 3);
    dc.SelectBrush(old_brush);
    dc.SelectPen(old_pen);
}

void CUG_with_patches::OnLButtonDown(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    if (m_edit_button.Contains({x, y})) {
        OpenPanel();
    } else if (x >= 118 && x <= 126 && y >= 2 && y <= 6) {
        if (generic_parameter* name = FindAnyParameter(*this, "Program Name")) {
            platform::Menu menu;
            it_enum_list it(name->GetEnumList());
            int i = 0;
            for (it.First(); !it.IsDone() && i < kMaxProgramMenuItems; it.Next(), ++i) {
                // The command carries the item's position in the list: the third entry sends
                // CMD_PROGRAM_FIRST + 2.
                menu.Append(CMD_PROGRAM_FIRST + i, it.CurrentItem()->text);
            }
            // An empty menu is not shown. It counts as 0, the same as closing the menu without a
            // choice.
            const int chosen = menu.Empty() ? 0 : window.TrackPopupMenu(menu, kTriangle[0]);
            if (chosen != 0) OnCommand(0, chosen);
        }
    }
    // Reached for every press, including one that hits neither area, so the mouse capture is not
    // kept after the click.
    window.ReleaseCapture();
}

// ---- program and bank files ---------------------------------------------------

void CUG_with_patches::LoadFx(bool is_program, const std::string& path) {
    if (KeepsProgramsAsChunk()) {
        // A cancelled or refused chunk file changed nothing, so OnProgramsLoaded is skipped.
        // LoadFxNative returns no result, and OnProgramsLoaded follows it in every case.
        if (!LoadFxChunk(is_program, path)) return;
    } else {
        LoadFxNative(is_program, path);
    }
    OnProgramsLoaded();
}

void CUG_with_patches::SaveFx(bool is_program, const std::string& path) {
    if (KeepsProgramsAsChunk())
        SaveFxChunk(is_program, path);
    else
        SaveFxNative(is_program, path);
}

// Settles the path but does not open the file. Note the sense of the result: true means stop (no
// choice made, or the file to read is missing), false means go on with the completed path. A
// cancelled prompt ends silently; a missing file shows a message.
bool CUG_with_patches::OpenFxFile(std::string& path, const std::string& extension, bool for_reading) {
    if (path.empty()) {
        ApplicationContext* app = GetApp();
        std::string chosen;
        if (!app || !app->PromptFileName(for_reading, extension, chosen) || chosen.empty()) return true;
        path = std::move(chosen);
    }
    if (const Module_Info_List* registry = GetModuleDatabase()) path = registry->GetFullPath(path, extension);
    // A regular file only, opened without blocking: a FIFO picked by
    // mistake never hangs the GUI.
    if (for_reading && !FileExists(path)) {
        platform::MessageBox(kFxCannotOpenText);
        return true;
    }
    return false;
}

// True only once the module has taken the chunk. The checks run from cheap to costly, the path,
// the file header with its id, then the chunk itself, and each refusal returns before the sound or
// the module is touched.
bool CUG_with_patches::LoadFxChunk(bool is_program, const std::string& given_path) {
    const FxFileKind kind = is_program ? FxFileKind::Program : FxFileKind::Bank;
    std::string path = given_path;
    if (OpenFxFile(path, FxFileExtension(kind), true)) return false;

    FxFile file;
    FxFileStatus status;
    try {
        status = ReadFxFile(path, kind, GetFxId(), file);
    } catch (const std::bad_alloc&) {
        // A chunk larger than memory: refused like a file that cannot be read.
        status = FxFileStatus::CannotOpen;
    }
    switch (status) {
        case FxFileStatus::Ok: break;
        case FxFileStatus::NotCompatible: platform::MessageBox(kFxNotCompatibleText); return false;
        default: platform::MessageBox(kFxCannotOpenText); return false;
    }
    // A header that checks out can still wrap a damaged or foreign chunk:
    // asked before the program name changes, so a refused file changes
    // nothing.
    const auto chunk_size = static_cast<int32_t>(file.chunk.size());
    bool loadable = false;
    try {
        loadable = IsChunkLoadable(file.chunk.data(), chunk_size, is_program);
    } catch (const std::bad_alloc&) {
        // Running out of memory while checking counts as a refusal, so SetChunk is not reached.
        loadable = false;
    }
    if (!loadable) {
        platform::MessageBox(kFxNotCompatibleText);
        return false;
    }
    // A running engine would get the restored values through its small
    // request ring, which drops what does not fit (and a hosted plug-in's
    // chunk would change under its audio call): the sound stops, the
    // module is restored, and a new engine reads every value from the
    // document, as a host's chunk does.
    ApplicationContext* app = GetApp();
    // Remembered so that a module whose engine was stopped beforehand is not started by loading a
    // file.
    const bool was_running = app && app->IsSoundRunning();
    if (was_running) app->StopSound();
    if (is_program) SetProgramName(file.program_name);
    SetChunk(file.chunk.data(), chunk_size, is_program);
    if (was_running) app->StartSound();
    return true;
}

void CUG_with_patches::SaveFxChunk(bool is_program, const std::string& given_path) {
    const FxFileKind kind = is_program ? FxFileKind::Program : FxFileKind::Bank;
    std::string path = given_path;
    if (OpenFxFile(path, FxFileExtension(kind), false)) return;

    // Asked before anything is written: a module without a chunk must not
    // leave the chosen file emptied.
    const uint8_t* data = nullptr;
    // The module hands out a pointer to its own data, which is not freed here. It must stay valid
    // until the copy into file.chunk below, across the calls for id, version, count and name.
    const int32_t size = GetChunk(data, is_program);
    if (size <= 0 || !data) {
        platform::MessageBox(kFxSaveDisabledText);
        return;
    }

    FxFileStatus status;
    // Building the file record copies the whole chunk and may run out of memory. SaveFxFile is
    // then not called, and the user sees the write-failed message.
    try {
        FxFile file;
        file.fx_id = GetFxId();
        file.fx_version = GetFxVersion();
        file.program_count = is_program ? 1 : GetProgramCount();
        if (is_program) file.program_name = GetProgramName();
        file.chunk.assign(data, data + size);
        status = SaveFxFile(path, kind, file);
    } catch (const std::bad_alloc&) {
        status = FxFileStatus::WriteFailed;
    }
    switch (status) {
        case FxFileStatus::Ok: return;
        case FxFileStatus::CannotOpen: platform::MessageBox(kFxCannotOpenText); return;
        case FxFileStatus::NothingToSave: platform::MessageBox(kFxSaveDisabledText); return;
        default: platform::MessageBox(kFxWriteFailedText); return;
    }
}

// Clears the whole buffer, then copies seven 32-bit words, 28 bytes, in the machine's own byte
// order. A 60-byte header keeps 32 zero bytes after them; one shorter than 28 bytes stays all zero
// rather than being partly filled.
void CUG_with_patches::InitFxHeader(void* header, std::size_t size, int32_t format_magic) {
    if (!header) return;
    std::memset(header, 0, size);
    const int32_t words[7] = {kFxChunkMagic, 0, format_magic, 1, GetFxId(), GetFxVersion(), 1};
    if (size >= sizeof words) std::memcpy(header, words, sizeof words);
}

}  // namespace kv
