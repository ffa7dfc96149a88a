#pragma once
// What the document objects ask of the objects around them: the document
// that holds them, the application that owns the document, and the panel
// GUI. Each is an interface here, so the document graph builds and is tested
// without them: the document (CKorvaneDocBase) and the application
// (CKorvaneAppBase) implement the first two, the GUI installs the third.
//
// GUI thread, unless an operation says otherwise.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class ApplicationContext;
class CContainer;
class CDocOb;
class CVisualOb;
class KvAudioMaster;

// The document: root container, editing flag, modified flag, views.
class DocumentContext {
public:
    virtual ~DocumentContext() = default;

    // The root container (the "Container" module named "Main"), owned by
    // the document; null while no document is loaded.
    virtual CContainer* GetRoot() = 0;
    // The application that owns the document; null for a document that
    // stands alone.
    virtual ApplicationContext* GetApp() = 0;
    // Whether document objects may be edited (CContainer::IsEditable
    // answers it). The plug-in clears it once the document is loaded.
    virtual bool IsEditAllowed() = 0;
    // Marks the document modified. Nothing in the plug-in.
    virtual void SetModifiedFlag(bool /*modified*/) {}
    // Tells the views of a change to an object, for example
    // NC_OBJECT_DELETED while the object is being destroyed (the views drop
    // what shows it). Nothing in the plug-in.
    virtual void NotifyViews(int /*code*/, CDocOb* /*object*/) {}
    // Opens a view of an object: kind 512 is its properties, position -1
    // the default place. Nothing in the plug-in.
    virtual void OpenView(CDocOb* /*object*/, int /*view_kind*/, const std::string& /*title*/,
                          int /*position*/) {}
    // Reads the document file at `path` into a new root container that the
    // caller owns (a prefab being inserted). The file is read through a
    // scratch document, so this document's header and version stay as they
    // are. Null with `error` set when the file cannot be read or is damaged.
    virtual CContainer* ReadPrefab(const std::string& path, std::string& error) {
        error = path + ": no document can be read here";
        return nullptr;
    }
    // Whether the document's modules may load the native code file `file`
    // names (a hosted plug-in's library): only for the plug-in's own patch
    // or one the user trusts. When not, the document shows why, naming the
    // file. A document that does not know where it came from loads none.
    virtual bool MayLoadNativeCode(const std::string& /*file*/) { return false; }
    // ReadPrefab's content is being merged into this document until this
    // call: meanwhile MayLoadNativeCode answers for the prefab, not for
    // this document.
    virtual void EndPrefabInsert() {}
    // The text the About box shows; empty: no About box and no "About..."
    // menu item.
    virtual std::string GetAboutText() { return {}; }
};

// The application: the document, the engine and the idle list.
class ApplicationContext {
public:
    virtual ~ApplicationContext() = default;

    // The application's document (its m_document); null before one exists.
    virtual DocumentContext* GetDocument() = 0;
    // The engine master while the sound is built, else null.
    virtual KvAudioMaster* GetEngineMaster() = 0;
    // The engine sample rate in Hz. Any thread.
    virtual float GetSampleRate() = 0;
    // Whether the engine runs; stop it (after the audio call in progress
    // has finished, the engine graph is torn down); build and start it again
    // from the document's root container. Every edit of the signal graph
    // notes IsSoundRunning, stops, edits and starts again if it ran.
    virtual bool IsSoundRunning() = 0;
    virtual void StopSound() = 0;
    virtual void StartSound() = 0;
    // The idle list: objects whose IdleUpdate the application polls on
    // every idle pass until it answers false. Adding calls IdleUpdate once
    // at once and lists the object only when that answers true; removing an
    // object that is not listed does nothing.
    virtual void AddIdleObject(CDocOb* object) = 0;
    virtual void RemoveIdleObject(CDocOb* object) = 0;
    // The open (open true) or save file dialog for one file type
    // (extension without the dot, "fxp"). `path` holds the initial file on
    // entry and the chosen one on return. False when the user cancelled or
    // no dialog can be shown; the path is then unchanged.
    virtual bool PromptFileName(bool /*open*/, const std::string& /*extension*/,
                                std::string& /*path*/) {
        return false;
    }
    // Shows a help topic ("Modules.htm#mod_13"). Nothing in the plug-in.
    virtual void ShowHelp(const std::string& /*topic*/, int /*context*/) {}
    // The folder the plug-in library was loaded from, ending with '/'; ""
    // when unknown. Prefabs are found in its "prefabs/" folder.
    virtual std::string GetInstallFolder() { return {}; }
    // A trusted document was merged into the application's patch (a prefab
    // insert): the command lines it holds may run too. Nothing by default.
    virtual void AllowCommandLines(const std::vector<std::string>& /*lines*/) {}
    // The title the About box's caption starts with.
    virtual std::string GetAboutTitle() { return {}; }
};

// What document objects ask of the panel GUI.
class DocumentGui {
public:
    virtual ~DocumentGui() = default;

    // The default properties view of an object: a scrolling frame (layout
    // mode 3, its other layout word 0) holding the object's property panel,
    // added to the target visual as an owned child.
    virtual void BuildPropertiesView(CVisualOb* target, CDocOb* object) = 0;
    // The object's visual for a view kind (128 panel, 256 structure), made
    // by the panel side the GUI registered for the object's exact class;
    // null when there is none or the object does not appear in that view.
    virtual CVisualOb* CreateFrame(CDocOb& /*object*/, int /*view_kind*/) { return nullptr; }
    // Fills a frame made for the object with the widgets of its class's
    // panel side; nothing when there is none.
    virtual void BuildVisual(CDocOb& /*object*/, CVisualOb* /*frame*/) {}
    // Fills a view of the object's own (its properties view, a hosted
    // plug-in's editor panel) with what the panel side registered for the
    // object's exact class builds; nothing when there is none.
    virtual void BuildView(CDocOb& /*object*/, CVisualOb* /*target*/) {}
    // Clears the bits of `clear`, then sets those of `set`, in a visual's
    // flags word (the VOF_ flags of the GUI).
    virtual void SetVisualFlags(CVisualOb* /*visual*/, uint32_t /*set*/, uint32_t /*clear*/) {}
};

// The GUI installs its implementation at start-up, before any view is built;
// null removes it. While none is installed, document objects build no
// visuals. The object must outlive its installation.
void SetDocumentGui(DocumentGui* gui);
DocumentGui* GetDocumentGui();

}  // namespace kv
