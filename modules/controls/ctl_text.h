#pragma once
// The "Text Entry" panel control: the document side of the module whose
// unit is ug_text_entry. One text per program, shown in an edit box; when
// "Text Out" is wired to a file-name input the panel adds a browse button.
// A control named "Program Name" also offers the programs' texts as a list.
//
// GUI thread, as CControl, except ReadPatchTextForUnit (audio thread).
#include <cstddef>
#include <string>

#include "document/containers/control.h"
#include "modules/controls/published_texts.h"

namespace kv {

class Ctl_Text : public CControl {
public:
    // "Ctl_Text", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_TEXT: one text per program, empty to start with.
    explicit Ctl_Text(Module_Info* type = nullptr);
    // The module-type table's document creator for "Text Entry"; null when
    // allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The title (CUG), then the panel GUI's edit box (with a browse button
    // for a file name).
    void BuildVisual(CVisualOb* frame) override;
    // A changed extension is stored and the control rebuilt (the browse
    // button comes or goes).
    void SetFileExtension(const std::string& extension) override;

    // "Program Name": the programs' texts as a list ("A=0,B,C"); else "".
    std::string GetEnumList() override;
    // "Program Name": the effective patch count - 1; else the default.
    int GetMaximum() override;
    // The file extension of the input "Text Out" feeds; "" without a
    // wire (or without the plug).
    std::string GetFileExtension() override;
    bool IsFileName() override { return !GetFileExtension().empty(); }

    // The length of the longest text of any program (set-up thread).
    std::size_t LongestTextLength() const { return m_published.LongestLength(); }
    // The extension last stored ("xxx" until the first call).
    const std::string& GetStoredFileExtension() const { return m_file_extension; }

    // Audio thread: runs fn(const std::string&) with the text of a program
    // (-1: the one the GUI thread last announced to the unit; outside the
    // stored programs: program 0). Allocates nothing.
    template <class Fn>
    void ReadPatchTextForUnit(int program, Fn&& fn) const {
        if (program < 0) program = m_unit_patch.load(std::memory_order_acquire);
        m_published.Read(program >= 0 ? static_cast<std::size_t>(program) : 0, fn);
    }

protected:
    // Every stored text is published for the unit, and a running unit gets
    // room for it, before the change is announced.
    void OnPatchTextsStored(int first, int last) override;

private:
    void ReserveUnitText(std::size_t length);

    std::string m_file_extension = "xxx";
    PublishedTexts m_published;
};

}  // namespace kv
