#pragma once
// A module that keeps parameter values per program (the VST word; the
// document's own word is "patch") and hands them out as an opaque chunk,
// which VST program ("fxp") and bank ("fxb") files wrap. Containers derive
// from it (their chunk is the parameter chunk), and so does the hosted VST
// plug-in module.
//
// This class gives the per-program operations their base defaults: 128
// programs, no names, no chunk, no fx id. It stores no record of its own
// (its record is the CUG record).
//
// GUI thread (and the host thread that asks for chunks while no engine
// runs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/modules/cug.h"
#include "document/modules/has_owner_drawn.h"
#include "document/programs/program_file.h"

namespace kv {

class CVisualOb;
class CUG_with_patches;

// Context-menu commands of modules with programs.
enum cug_with_patches_command : int32_t {
    CMD_PATCH_COPY = 32788,    // the "Patch Copy" dialog
    CMD_LOAD_BANK = 34909,     // load a bank file ("fxb"), asking for it
    CMD_SAVE_BANK = 34910,     // save a bank file, asking where
    CMD_LOAD_PROGRAM = 34911,  // load a program file ("fxp")
    CMD_SAVE_PROGRAM = 34912,  // save a program file
};

// The texts a program or bank file command shows, with an OK button.
inline constexpr const char* kFxCannotOpenText = "Couldn't open file.\n";
inline constexpr const char* kFxNotCompatibleText = "This file not compatible\n";
inline constexpr const char* kFxSaveDisabledText = "Save Disabled by plugin";
// A save whose writing failed after the file could be made; the file that
// was there is unchanged.
inline constexpr const char* kFxWriteFailedText = "Couldn't save file.\n";

// What a module with programs asks of the panel GUI: the owner-drawn program
// box (128 x 50 pixels: "%3d %s" of the current program and its name, an
// "EDIT" button and a menu triangle) in the module's frame, and the "Patch
// Copy" dialog. The GUI installs it; while none is installed the box is not
// made and the dialog is not shown.
class ProgramBoxGui {
public:
    virtual ~ProgramBoxGui() = default;
    // Adds the box to the module's frame.
    virtual void AddProgramBox(CVisualOb* frame, CUG_with_patches& module) = 0;
    // Runs the "Patch Copy" dialog for the module modally (it copies the
    // current program into a range of programs through CopyProgram).
    virtual void RunPatchCopyDialog(CUG_with_patches& /*module*/) {}
    // The program selector bar above the module's visual, holding it; the
    // visual itself while the GUI has none.
    virtual CVisualOb* CreatePatchSelector(CUG_with_patches& /*module*/, CVisualOb* visual) { return visual; }
};

// GUI thread, before any view is built; null removes it. The object must
// outlive its installation.
void SetProgramBoxGui(ProgramBoxGui* gui);
ProgramBoxGui* GetProgramBoxGui();

class CUG_with_patches : public CUG, public hasOwnerDrawn {
public:
    // "CUG_with_patches", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kProgramCount = 128;

    // The owner-drawn program box observes the module's own notifier.
    explicit CUG_with_patches(Module_Info* type = nullptr) : CUG(type), hasOwnerDrawn(static_cast<CDocOb*>(this)) {}

    // Both bases name a context-menu operation: the module's menu in a view
    // and the owner-drawn box's.
    using CUG::AddContextMenuItems;
    using hasOwnerDrawn::AddContextMenuItems;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CUG content, then the program box.
    void BuildVisual(CVisualOb* frame) override;
    // CMD_PATCH_COPY: OpenPatchCopyDialog. CMD_LOAD_BANK, CMD_SAVE_BANK,
    // CMD_LOAD_PROGRAM, CMD_SAVE_PROGRAM: LoadFx / SaveFx with an empty
    // path, so the file dialog asks for the file. Anything else: CUG.
    void OnCommand(int unused, int command) override;

    // ---- the per-program operations, in table order ----

    // After a program or bank file was loaded.
    virtual void OnProgramsLoaded() {}
    // Program and bank files wrap the module's opaque chunk (true), or the
    // module reads and writes them itself (LoadFxNative / SaveFxNative).
    virtual bool KeepsProgramsAsChunk() { return true; }
    // Asks the document to open the module's panel view (kind 128), titled
    // with its name, at the default place.
    virtual void OpenPanel();
    // Copies the current program into programs first to last.
    virtual void CopyProgram(int /*first*/, int /*last*/) {}
    virtual void SaveFxNative(bool /*is_program*/, const std::string& /*path*/) {}
    virtual void LoadFxNative(bool /*is_program*/, const std::string& /*path*/) {}
    // The four-character id that the module's program and bank files carry;
    // 0 here.
    virtual int32_t GetFxId() { return 0; }
    virtual int32_t GetFxVersion() { return 0; }
    // Names the current program.
    virtual void SetProgramName(const std::string& /*name*/) {}
    // The current program's name.
    virtual std::string GetProgramName() { return {}; }
    virtual int GetProgramCount() { return kProgramCount; }
    // The module's state as an opaque block: the current program's only
    // when is_program, else every program's. The block stays the module's
    // (in m_chunk_buffer) until the next call; its size, 0 for none.
    virtual int32_t GetChunk(const uint8_t*& data, bool /*is_program*/) {
        data = nullptr;
        return 0;
    }
    // Restores from such a block; 0.
    virtual int SetChunk(const uint8_t* /*data*/, int32_t /*size*/, bool /*is_program*/) { return 0; }
    // Whether SetChunk can restore the module from this block, asked before
    // a program or bank file changes anything. True here: the block is
    // opaque to this class. A module that reads its chunk itself answers
    // false for one it would refuse or find damaged.
    virtual bool IsChunkLoadable(const uint8_t* /*data*/, int32_t /*size*/, bool /*is_program*/) { return true; }

    // ---- the program box (hasOwnerDrawn) ----

    // 128 x 50 pixels.
    platform::Size GetSize() override { return {128, 50}; }
    // In the skin font "tty": "%3d %s" of the current program counted from
    // 1 and its name at (0, 0) (when the module has both "Program" and
    // "Program Name"), "EDIT" at y = 20 ending at x = 126 (its rectangle
    // becomes m_edit_button), and a menu triangle (118, 2), (126, 2),
    // (122, 6) in 0x009B00 outlined in 0x00FF00. The canvas's font, colours
    // and modes are restored.
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    // "EDIT" opens the module's panel (OpenPanel); the triangle pops up the
    // choice menu of "Program Name" at (118, 2), whose item i sends command
    // CMD_PROGRAM_FIRST + i to the module. The capture is released in every
    // case.
    void OnLButtonDown(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    const platform::Rect& GetEditButton() const { return m_edit_button; }

    // NC_REDRAW (data 0): the program box and program selectors redraw
    // after programs or their names changed.
    void NotifyProgramsChanged();

    // ---- program and bank files ----

    // A program (is_program) or bank file: through the opaque chunk when
    // KeepsProgramsAsChunk (LoadFxChunk), else LoadFxNative; then
    // OnProgramsLoaded (after a chunk load, only when one was loaded). An
    // empty path asks the file dialog.
    void LoadFx(bool is_program, const std::string& path);
    // SaveFxChunk when KeepsProgramsAsChunk, else SaveFxNative.
    void SaveFx(bool is_program, const std::string& path);
    // Reads the file (ReadFxFile, with the module's fx id) and, when it is
    // one of the kind asked for and compatible, gives a program file's name
    // to SetProgramName and then the chunk to SetChunk. A file that cannot
    // be opened shows kFxCannotOpenText; a wrong magic, a chunk size the
    // file cannot hold, a foreign fx id or a chunk the module cannot load
    // (IsChunkLoadable) show kFxNotCompatibleText, and the module is
    // unchanged (its program name too). While the sound runs, it is stopped
    // for the restore and started again. True when the file was loaded.
    bool LoadFxChunk(bool is_program, const std::string& path);
    // Asks GetChunk first: without a chunk kFxSaveDisabledText is shown and
    // no file is made or changed. Otherwise the file (the current program's
    // name and 1 program, or GetProgramCount programs for a bank) replaces
    // the one at the path in one step (SaveFxFile), so a failed save leaves
    // the old file as it was: kFxCannotOpenText when no file can be made
    // there, kFxWriteFailedText when writing fails.
    void SaveFxChunk(bool is_program, const std::string& path);
    // Where a program or bank file command reads or writes. An empty path
    // asks the application's file dialog (open or save, for the extension
    // "fxp" or "fxb"); the path is then completed by the module registry
    // (an extension added when the name has none, a relative name put in
    // the folder of its file type). For reading, a file that cannot be
    // opened shows kFxCannotOpenText. True means the caller stops: the
    // dialog was cancelled (or there is no application to ask), or the file
    // cannot be read. Saving opens nothing here: SaveFxChunk makes the file
    // only once it has something to write.
    bool OpenFxFile(std::string& path, const std::string& extension, bool for_reading);
    // Zero-fills `size` bytes of a header, then sets its first seven int32
    // words in host byte order: chunk magic 'CcnK', byte size 0, the format
    // magic, format version 1, GetFxId, GetFxVersion and 1 program (when
    // `size` holds them). For modules that write files of their own.
    void InitFxHeader(void* header, std::size_t size, int32_t format_magic);
    // CMD_PATCH_COPY: the "Patch Copy" dialog of the installed program-box
    // GUI; nothing while no GUI is installed.
    void OpenPatchCopyDialog();
    // The program selector bar around the module's visual (from the
    // installed program-box GUI); the visual itself while none is installed.
    CVisualOb* CreatePatchSelector(CVisualOb* visual);

protected:
    // Where GetChunk keeps the block it answers.
    std::vector<uint8_t> m_chunk_buffer;
    // The "EDIT" button inside the program box, in box pixels; set each
    // time the box is drawn, empty before.
    platform::Rect m_edit_button;
};

}  // namespace kv
