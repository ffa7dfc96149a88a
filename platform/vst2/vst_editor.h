#pragma once
// The editor as the effect's dispatcher sees it: the four operations a VST 2
// host asks of an effect's editor, and the keys it passes on. VstEffectBase
// turns effEditGetRect, effEditOpen, effEditClose, effEditIdle,
// effEditKeyDown and effEditKeyUp into these calls and answers 0 for an
// effect without an editor.
//
// Threads: every call comes on the host's GUI thread.
#include "platform/vst2/vst2.h"

namespace kv::vst2 {

class VstEditor {
public:
    virtual ~VstEditor() = default;

    // Points *rect at the editor's rectangle {top 0, left 0, bottom height,
    // right width}, which stays valid as long as the editor; true when it did.
    // Hosts ask before the first open to size their window.
    virtual bool getRect(ERect** rect) = 0;
    // parent: the host's window; on Linux an X11 window id carried in the
    // pointer. True when the editor shows.
    virtual bool open(void* parent) = 0;
    // Safe when not open.
    virtual void close() = 0;
    // Called by the host repeatedly while open: pumps the window's events.
    virtual void idle() = 0;
    virtual bool isOpen() const = 0;
    // A key the host took from its own window for the editor. True only
    // when the editor used it; otherwise the host handles the key itself
    // (its shortcuts, a keyboard it plays). Default: not used.
    virtual bool onKeyDown(VstKeyCode& key) {
        (void)key;
        return false;
    }
    virtual bool onKeyUp(VstKeyCode& key) {
        (void)key;
        return false;
    }
};

}  // namespace kv::vst2
