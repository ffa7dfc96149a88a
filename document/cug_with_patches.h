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
#include <cstdint>
#include <string>
#include <vector>

#include "document/cug.h"

namespace kv {

class CVisualOb;
class CUG_with_patches;

// What a module with programs asks of the panel GUI: the owner-drawn program
// box (128 x 50 pixels: "%3d %s" of the current program and its name, an
// "EDIT" button and a menu triangle) in the module's frame. The GUI
// installs it; while none is installed the box is not made.
class ProgramBoxGui {
public:
    virtual ~ProgramBoxGui() = default;
    // Adds the box to the module's frame.
    virtual void AddProgramBox(CVisualOb* frame, CUG_with_patches& module) = 0;
};

// GUI thread, before any view is built; null removes it. The object must
// outlive its installation.
void SetProgramBoxGui(ProgramBoxGui* gui);
ProgramBoxGui* GetProgramBoxGui();

class CUG_with_patches : public CUG {
public:
    // "CUG_with_patches", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kProgramCount = 128;

    explicit CUG_with_patches(Module_Info* type = nullptr) : CUG(type) {}

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CUG content, then the program box.
    void BuildVisual(CVisualOb* frame) override;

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

    // NC_REDRAW (data 0): the program box and program selectors redraw
    // after programs or their names changed.
    void NotifyProgramsChanged();

protected:
    // Where GetChunk keeps the block it answers.
    std::vector<uint8_t> m_chunk_buffer;
};

}  // namespace kv
