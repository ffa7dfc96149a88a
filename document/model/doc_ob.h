#pragma once
// The base of every object of the document graph: modules (CUG and its
// subclasses), wires (CLine2) and the placed panel objects. It gives each
// object a module type, a parent container, a selected flag, synchronous
// change notification, named parameters and a stored record, and the table
// of operations through which views, containers, the document and the
// application handle all objects alike.
//
// GUI thread (and the thread that reads a document while no view exists).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/notifier.h"
#include "document/archive/archive.h"
#include "document/archive/rect.h"
#include "document/archive/runtime_class.h"
#include "document/model/document_seam.h"
#include "document/model/has_parameters.h"
#include "platform/menus/menu.h"

namespace kv {

class CContainer;
class CDocOb;
class CVisualOb;
// A context menu is plain data that the window layer shows.
using ContextMenu = platform::Menu;
class Module_Info;
class generic_feature;

// The kinds of view that show document objects; an object keeps a
// rectangle per kind.
enum view_kind : int32_t {
    VIEW_PANEL = 128,
    VIEW_STRUCTURE = 256,
    VIEW_PROPERTIES = 512,
};

// Context-menu commands that every document object answers.
enum doc_command : int32_t {
    CMD_PROPERTIES = 34916,
    CMD_HELP = 34921,
};

// The container operations that a held object calls. CContainer derives it
// (besides CDocOb) and answers itself from HolderAsDocOb; keeping them in a
// small interface lets this base and its tests work without the container
// class.
class DocObHolder {
public:
    // The container as a document object: its document, editing flag and
    // selection are asked through it.
    virtual CDocOb* HolderAsDocOb() = 0;
    // Takes the child off the child list. The child is neither deleted nor
    // told: its container pointer stays until someone sets another.
    virtual void RemoveChild(CDocOb* child) = 0;
    // Moves the child to the end of the child list, so it is drawn last.
    virtual void BringLineToFront(CDocOb* child) = 0;

protected:
    ~DocObHolder() = default;
};

class CDocOb : public Serializable, public Notifier, public HasParameters {
public:
    // "CDocOb", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    explicit CDocOb(Module_Info* type = nullptr);
    // When the object belongs to a document, the document's views are told
    // (NotifyViews with NC_OBJECT_DELETED and this object) before anything
    // is destroyed; the observer list is then emptied without notifying.
    // Subclasses tell their container first.
    ~CDocOb() override;
    CDocOb(const CDocOb&) = delete;
    CDocOb& operator=(const CDocOb&) = delete;

    // ---- the operations every document object has, in table order ----

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CDocOb record; subclasses write and read it first when their own
    // record's version gate says so. Storing: the type's identifier as a
    // string. Loading, by file version: up to 7 nothing; 8..78 an int32
    // type index; from 79 a string identifier looked up in the module
    // database; a found type replaces m_type, anything else (unknown
    // identifier, index out of the database, no database) leaves it as it
    // was. Below 59 a reference to the old parent container follows and is
    // discarded.
    void Serialize(Archive& ar) override;
    virtual void ReservedHookA(int) {}
    // Containers reopen the views that were open when stored.
    virtual void RestoreOpenViews(int) {}
    // The container's document; null without a container. Containers
    // answer their own.
    virtual DocumentContext* GetDocument();
    // Run after a whole graph was read (containers pass it down).
    virtual void OnLoaded() {}
    // Asks the application to show "Modules.htm#mod_<type number>".
    virtual void ShowHelp();
    // Asks the document to open the object's properties view (kind 512,
    // position -1), titled with the type's name, followed by " '<name>'"
    // when the object's name differs from it.
    virtual void ShowProperties();
    // A context-menu command: CMD_PROPERTIES and CMD_HELP here; subclasses
    // handle theirs first and pass the rest down. The first argument is not
    // used.
    virtual void OnCommand(int unused, int command);
    virtual Rect GetViewRect(int /*kind*/) const { return {}; }
    virtual void SetViewRect(int /*kind*/, const Rect& /*rect*/) {}
    // Fills a view that shows this object: by default its properties view,
    // built by the panel GUI (nothing while no GUI is installed).
    virtual void BuildView(CVisualOb* target);
    virtual void OnViewClosed(int /*kind*/) {}
    virtual void ReservedHookB(int) {}
    // The object's visual for a view kind, or null. By default the panel
    // side the GUI registered for the object's class makes and fills it
    // (nothing while no GUI is installed or the class has none).
    virtual CVisualOb* CreateFrame(int kind) { return CreatePanelFrame(kind); }
    virtual void BuildVisual(CVisualOb* frame) { BuildPanelVisual(frame); }
    virtual void AddContextMenuItems(ContextMenu* /*menu*/, int /*x*/, int /*y*/,
                                     int /*view_kind*/) {}
    // Unlinks the object from its container, marks the document modified
    // and deletes the object. The object must have been made with new.
    virtual void Delete();
    // Called by the container that takes (or, with null, gives up) the
    // object; a CContainer* converts.
    virtual void SetContainer(DocObHolder* container) { m_container = container; }
    virtual Rect GetRect(int /*kind*/) const { return {}; }
    virtual void SetRect(int /*kind*/, const Rect& /*rect*/) {}
    virtual std::string GetName() const { return {}; }
    virtual void SetName(const std::string& /*name*/) {}
    // Polled while the object is on the application's idle list; false
    // takes it off.
    virtual bool IdleUpdate() { return false; }
    // Whether the object may be edited: the container's answer (which comes
    // from the document's edit-allowed flag); false without a container.
    virtual bool IsEditable();
    // Run after an older document was loaded.
    virtual void UpgradeFrom(int /*file_version*/) {}
    // Containers select or deselect every child but the exception.
    virtual void SelectChildren(bool /*select*/, CDocOb* /*except*/) {}
    // Stores a changed selected state and notifies NC_HIGHLIGHT_CHANGED
    // with it; with exclusive, the container then deselects every other
    // child.
    virtual void SetSelected(bool select, bool exclusive);
    // The type's flags word (MTF_* in engine/module_info.h); 0 without a type.
    virtual int GetTypeFlags() const;
    virtual Point GetScrollPosition(int /*kind*/) const { return {}; }
    // The object's own flag, else its container's answer: everything inside
    // a selected container counts as selected.
    virtual bool IsSelected();
    // A bindable feature by index; false: none.
    virtual bool GetFeature(int /*index*/, generic_feature*& /*feature*/) { return false; }

    // HasParameters: a plain object has none.
    GenericIterator<generic_parameter>* CreateParameterIterator() override;

    // A failed read forgets the container, which the archive deletes too.
    void OnLoadAborted() override { m_container = nullptr; }

    // ---- helpers ----

    // Marks the document modified; nothing without a document.
    void SetModified();
    // The application of the object's document; null without a document or
    // an application.
    ApplicationContext* GetApp();
    // Puts the object on (takes it off) the application's idle list;
    // nothing without a document or an application.
    void StartIdleUpdates();
    void StopIdleUpdates();
    // Asks the container to move this object to the end of its child list.
    void BringToFront();
    // Moves the rectangle of a view kind so that its top-left corner lands
    // on (x, y).
    void MoveTo(int x, int y, int kind);
    // A new object of the built-in module type of that name ("IO Mod",
    // "Container", ...), made by the module database; null when there is no
    // database, no such type or the type makes no object.
    static CDocOb* CreateFromTypeName(std::string_view type_name);

    Module_Info* GetType() const { return m_type; }
    bool GetSelectedFlag() const { return m_selected; }
    DocObHolder* GetHolder() const { return m_container; }
    // The container as a document object; null without one.
    CDocOb* GetContainerOb() const { return m_container ? m_container->HolderAsDocOb() : nullptr; }
    // The container as its own class. Callable where that class is
    // complete (document/container.h included).
    template <class C = CContainer>
    C* GetContainer() const {
        return static_cast<C*>(m_container);
    }

protected:
    // The panel side's part of CreateFrame and BuildVisual, for subclasses
    // that do their own level's work first and hand the widgets to the GUI
    // (DocumentGui::CreateFrame, BuildVisual); null and nothing while no
    // GUI is installed.
    CVisualOb* CreatePanelFrame(int kind);
    void BuildPanelVisual(CVisualOb* frame);

    Module_Info* m_type;               // not owned; may be null
    bool m_selected = false;
    DocObHolder* m_container = nullptr;  // not owned; null for the root and unlinked objects
};

// Adds the stored classes of the document base (CDocOb, CGraphicObject,
// imbedded_file) to a registry (see DocumentClasses).
void RegisterDocBaseClasses(ClassRegistry& registry);

}  // namespace kv
