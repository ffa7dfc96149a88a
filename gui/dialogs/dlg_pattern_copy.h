#pragma once
// The "Pattern Copy" dialog: copies one pattern of a pattern sequencer into
// a range of its patterns. Every number is a pattern (0..31); it proposes
// the current pattern as the source and the next one (the last pattern at
// most) as the range. It stays open for further copies until "Close".
//
// GUI thread only.
#include "platform/x11/dialog_template.h"
#include "platform/x11/dialog_window.h"

namespace kv {

class CPattSeq;

// Template 148.
platform::DialogTemplate PatternCopyTemplate();

class dlg_pattern_copy {
public:
    static constexpr int kCopyId = 1036;
    static constexpr int kSourceId = 1037;
    static constexpr int kStartId = 1034;
    static constexpr int kEndId = 1035;
    static constexpr int kSourceSpinId = 1031;
    static constexpr int kStartSpinId = 1029;
    static constexpr int kEndSpinId = 1030;
    static constexpr int kMin = 0;
    static constexpr int kMax = 31;

    // All three numbers 0, no sequencer.
    dlg_pattern_copy();

    // The sequencer to copy in: the source becomes its current pattern (0
    // when it has none), the range the pattern after it, held to 0..31.
    void SetSource(CPattSeq& sequencer);
    // Runs the dialog modally (platform::RunModalDialog); the id it ended with.
    int DoModal();

    int m_source = 0;
    int m_range_start = 0;
    int m_range_end = 0;

    // Shows the values (save false), or reads them back validated to 0..31
    // (save true; false on a failure, which was shown to the user).
    bool DoDataExchange(bool save);
    void OnInitDialog();
    // Reads the values back and copies; the dialog stays open.
    void OnCopy();

    platform::DialogWindow& Window() { return m_window; }

private:
    CPattSeq* m_sequencer = nullptr;
    platform::DialogWindow m_window;
};

}  // namespace kv
