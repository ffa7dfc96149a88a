#pragma once
// The sub-patch module of the document graph: a module with programs that
// owns child document objects (modules, wires and placed panel objects).
// The document's root is a container (type "Container", named "Main");
// containers nest. The plug-in container, the first container inside the
// root, is what the VST host sees: its outer plugs are the plug-in's inputs
// and outputs, its programs the host's programs.
//
// Children are kept in one list, every object except wires linked at the
// head (newest first) and wires at the tail, so modules always precede
// wires. The container owns its children.
//
// When the sound starts, the container turns its children into engine
// units (CreateUnitGenerator): a sub-container that holds a note source
// among its own child modules becomes an engine container of its own, with
// voices; any other sub-container is merged into the enclosing engine
// container; each wire becomes an engine connection.
//
// GUI thread (and the thread that reads a document or starts the sound
// while no engine runs). No lock is taken.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "document/containers/cug_with_patches.h"
#include "document/programs/param_chunk.h"

namespace kv {

class CControl;
class CLine2;
class CPlug2;
class SkinInfo;
class ug_container;
class parameter_cug_xtra;

// The skins of the panel GUI, as containers use them. The GUI's skin list
// implements it and installs it at start-up; skins stay the list's. While
// none is installed a container keeps only its skin's name (stored again
// unchanged) and has no skin object.
class SkinProvider {
public:
    virtual ~SkinProvider() = default;
    // The skin of that name; else, silently, the skin "default" (a document
    // that names a skin nobody has still draws with one).
    virtual SkinInfo* FindSkin(const std::string& name) = 0;
    virtual std::string GetSkinName(const SkinInfo* skin) = 0;
    // The skins in list order.
    virtual int GetSkinCount() = 0;
    // Null outside 0 .. GetSkinCount() - 1.
    virtual SkinInfo* GetSkinAt(int index) = 0;
    // The skin's position in the list; -1 when it is not there.
    virtual int GetSkinIndex(const SkinInfo* skin) = 0;
    // Called on a skin that a container gives up (the skin's Update).
    virtual void OnSkinReplaced(SkinInfo* /*skin*/) {}
};

// GUI thread, before any document is read; null removes it. The object must
// outlive its installation.
void SetSkinProvider(SkinProvider* provider);
SkinProvider* GetSkinProvider();

// What a container asks of the panel GUI to fill a view of itself.
class ContainerGui {
public:
    virtual ~ContainerGui() = default;
    // Fills a panel (128) or structure (256) view: the container's view
    // visual holding the children's frames (in child order), wrapped in a
    // scrolling frame at the container's scroll position for the kind unless
    // the target carries visual flag 0x100000 (no scroller), and in the
    // panel view with a program selector bar when the container holds a
    // "Patch Select" module; the outermost visual becomes an owned child of
    // the target.
    virtual void BuildContainerView(CVisualOb* target, CContainer& container, int view_kind,
                                    const std::vector<CVisualOb*>& frames, bool has_patch_select) = 0;
};

// GUI thread, before any view is built; null removes it.
void SetContainerGui(ContainerGui* gui);
ContainerGui* GetContainerGui();

class CContainer : public CUG_with_patches, public ModuleHolder {
public:
    // "CContainer", schema 95, versionable (a stored object of any schema
    // is read; its fields are gated on the file version).
    static const RuntimeClass s_class;

    // The archive's container: 128 empty program names and no skin (its
    // record sets both).
    CContainer();
    // A container of a module type: programs named "Patch 1" .. "Patch 128",
    // the skin "default". Both constructors add the parameters "Skin",
    // "Program" and "Program Name" after the module's "Title".
    explicit CContainer(Module_Info* type);
    // The module-type factory (the insert menu, "Container"): a new
    // container that already holds its IO module. Null when allocation
    // fails.
    static CDocOb* CreateForModuleType(Module_Info* type);
    // A root container tells its document first; then every child is
    // deleted from the tail (wires first, then the other children, oldest
    // first).
    ~CContainer() override;

    // ---- document-object operations ----

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Storing: the CUG record; an int32 child count and one reference per
    // child, head to tail; the panel and structure rectangles; the panel and
    // structure scroll positions; the open views (int32); the skin's name;
    // the 128 program names as a string array; the current program (int32).
    // Loading, by file version v: the CUG record; the children (below 10 an
    // old object list in which old wires ("CLine") and panel boxes
    // ("CPanelBox") are converted; from 10 an int32 count and references,
    // old wires converted below 45; anything else dropped), in the stored
    // order with the wires behind the rest (so a document written and read
    // back has its children as they were); the two rectangles; above 27 the
    // scroll positions; above 8
    // the open views; from 48 the skin's name (else "default"); from 50 the
    // program names (padded or cut to 128) and the current program (one
    // outside 0..127 becomes 0).
    void Serialize(Archive& ar) override;
    void OnLoadAborted() override;
    // After a whole graph was read: the wires among the children are made to
    // agree with their plugs and wires without both ends are deleted; then
    // the module's own step; then every child's, from the tail (wires
    // first).
    void OnLoaded() override;
    void RestoreOpenViews(int arg) override;
    // The document when this is the root, else the parent container's.
    DocumentContext* GetDocument() override;
    // 128: the panel rectangle; 256: the structure rectangle; other kinds
    // nothing (all zero).
    Rect GetViewRect(int kind) const override;
    // 128 sets the panel rectangle; every other kind the structure one.
    void SetViewRect(int kind, const Rect& rect) override;
    // Adds the view's kind to the open views. The properties view (512) as
    // every object; a panel or structure view from the children's frames
    // (ContainerGui).
    void BuildView(CVisualOb* target) override;
    void OnViewClosed(int kind) override { m_open_views &= ~kind; }
    // With a "Patch Select" child, the program box; otherwise the module's
    // frame content.
    void BuildVisual(CVisualOb* frame) override;
    // The document's edit-allowed flag; false without a document.
    bool IsEditable() override;
    // SetSelected (select, not exclusive) on every child but the exception.
    void SelectChildren(bool select, CDocOb* except) override;
    // 128: the panel scroll position; 256: the structure one; else (0, 0).
    Point GetScrollPosition(int kind) const override;
    // False while the container is the source of a copy in progress; else
    // its own flag, else the parent's answer.
    bool IsSelected() override;
    // The children that are parameters (direct children only), then the
    // module's plugs and own parameters.
    GenericIterator<generic_parameter>* CreateParameterIterator() override;

    // ---- module operations ----

    // Sound start. The container's own unit (a ug_container; none when
    // disabled: null), then its children built into it (BuildEngineChildren).
    // The root (no parent container) also gives its own plug values to its
    // unit.
    ug_base* CreateUnitGenerator() override;
    // The module's unit, then every child module's, is forgotten.
    void ForgetUnitGenerator() override;
    void ShowEngineInfo() override;

    // ---- programs ----
    //
    // A container keeps 128 named programs and a current one; its control
    // children keep one value per program. The plug-in container's programs
    // are the host's programs.

    // The current program := n and every child module recalls its value
    // for it; "Program" and "Program Name" are notified, then the program
    // box. Nothing when n is the current program or outside 0..127.
    void SetCurrentProgram(int n);
    int GetCurrentProgram() const { return m_current_program; }
    // The current program's name := name; the program box redraws.
    void SetProgramName(const std::string& name) override;
    std::string GetProgramName() override { return GetProgramName(m_current_program); }
    // Program n's name; "" outside 0..127.
    std::string GetProgramName(int n) const;
    // Program n's name := name ("Program" and "Program Name" are notified
    // when n is the current program). Nothing outside 0..127.
    void SetProgramNameAt(int n, const std::string& name);
    // Programs first to last (those inside 0..127) are named "(Copy k) "
    // and the current program's name at that moment, k counting from 1;
    // then every child control copies its value of the current program
    // into them (CControl::CopyPatchValue from the control's current patch,
    // so a control that ignores program changes copies the one value it
    // uses). The copies of the current program are announced as a user's
    // change.
    void CopyProgram(int first, int last) override;
    // "KVdt".
    int32_t GetFxId() override;
    // The program-change operation of every child module, in child order.
    void NotifyProgramChange(int program);
    const std::vector<std::string>& GetProgramNames() const { return m_program_names; }
    // Some direct child module is of the type "Patch Select". Without one
    // the host is offered a single program.
    bool HasPatchSelectModule() const;

    // ---- host parameters and the state chunk ----

    // The host parameter list: the direct children that are parameters (no
    // descent into sub-containers), automatable ones first, each group in
    // ascending byte-wise, case-sensitive name order; equal names keep
    // child order. Built afresh on each call; the parameters stay the
    // children's.
    std::vector<generic_parameter*> CollectParameters();
    // The id a control gets here: `wanted` when it is not negative and no
    // other control child (`except` left out) has it, else one more than
    // the largest id in use. Saved parameter data finds controls by id, so
    // no two controls of a container share one.
    int MakeUniqueControlId(int wanted, const CControl* except = nullptr) const;

    // The state chunk the host saves (program-only true: the host's preset
    // flag): written afresh and kept in the chunk buffer until the next
    // call or the container's end; `data` points at it. Its size; 0 (data
    // null) when it cannot be made. Never throws.
    int32_t GetChunk(const uint8_t*& data, bool is_program) override;
    // Restores from a chunk the host hands back; the bytes stay the host's.
    // The whole chunk is parsed before anything is applied: an unknown
    // magic, or a chunk that is short or damaged, changes nothing and shows
    // nothing. Always 0; never throws.
    int SetChunk(const uint8_t* data, int32_t size, bool is_program) override;
    // A parameter chunk that parses whole (magic known, every count and text
    // present), in the scope SetChunk would read it; asked by program and
    // bank files before they apply anything.
    bool IsChunkLoadable(const uint8_t* data, int32_t size, bool is_program) override;
    // The chunk's bytes (the ids form): the host parameters in host order
    // with their ids; the current program alone, or programs 0 to 127, with
    // their names; per parameter one value text per program (a control's
    // stored text for that program, for the current program its current
    // patch; any other parameter its current value text for every program).
    std::vector<uint8_t> WriteParameterChunk(bool current_program_only);
    // Parses and, when the chunk is whole, applies it. Names go to programs
    // 0 .. stored count - 1 (at most 127), or with current_program_only the
    // first stored name to the current program. Entries are matched to host
    // parameters by id (or name) in any order; a control stores each text
    // for its program (a preset's for the control's current patch) and a
    // value that reaches the current program is announced quietly (no
    // automation goes back to the host) and sent to the control's unit; any
    // other parameter takes each text as its value. Entries that match no
    // parameter are skipped and "Some parameters could not be loaded" is
    // shown once. Answers how the parse went.
    ChunkParseResult ReadParameterChunk(std::span<const uint8_t> bytes, bool current_program_only);

    // ---- children ----

    // Links the object (its container becomes this one first): a wire at
    // the tail, anything else at the head. No notification.
    void LinkChild(CDocOb* object);
    // LinkChild, then NC_CHILD_ADDED (data: the object); for a "Patch
    // Select" module the document's views get NC_PATCH_SELECT_NOTICE and
    // the parent container NC_CHILD_CHANGED with this container.
    template <class T>
    T* AddChild(T* object) {
        AddChildObject(object);
        return object;
    }
    CDocOb* AddChildObject(CDocOb* object);
    // NC_CHILD_REMOVED (data: the object), then the first entry holding the
    // object is unlinked (the "Patch Select" notices as AddChild). The
    // object is neither deleted nor told.
    void RemoveChild(CDocOb* object) override;
    // Moves a wire to the end of the child list (drawn last); only while
    // the container is editable.
    void BringLineToFront(CDocOb* wire) override;
    // A new wire from the first plug to the second, added as a child. The
    // wiring rules are the caller's (CPlug2::ConnectTo).
    CLine2* Connect(CPlug2* from, CPlug2* to) override;
    // The first child module whose type is a container IO module; when
    // there is none, an "IO Mod" module is made, added and moved by
    // (20, 20) in the structure view. Null when none can be made.
    CUG* GetIoModule() override;
    CDocOb* HolderAsDocOb() override { return this; }
    const std::vector<CDocOb*>& GetChildren() const { return m_children; }
    // The children that are modules, in child order.
    std::vector<CUG*> GetChildModules() const;
    // Some direct child module's type is a note source (type flag 0x20):
    // the container then runs as an engine container of its own.
    bool HoldsNoteSource() const;
    // Applies the visitor to this container, then to each direct child.
    void AcceptVisitor(const std::function<void(CDocOb*)>& visitor);

    // ---- editing ----
    //
    // The document side of panel and structure editing. Operations that
    // change the signal graph stop a running sound first and start it
    // again afterwards (make-container, delete, paste, prefab insert).

    enum editing_command : int32_t {
        CMD_INSERT_PREFAB = 32784,
        CMD_DELETE = 32794,
        CMD_MAKE_CONTAINER = 32795,
        CMD_OPEN_STRUCTURE = 34915,
        CMD_OPEN_PANEL = 34917,
        CMD_GROUP = 34925,
        CMD_UNGROUP = 34926,
        CMD_COPY = 57634,
        CMD_CUT = 57635,
        CMD_PASTE = 57637,
        CMD_SELECT_ALL = 57642,
    };

    // The editing commands above, and the insert menu's commands (32908 +
    // menu index, inserted at the default place); everything else goes to
    // the base. The first argument is the view kind the command came from.
    void OnCommand(int view_kind, int command) override;
    // Near the middle of the view's visible area, with a jitter of -7..+8
    // pixels on each axis.
    Point GetDefaultInsertPosition(int kind);
    // Insert-menu index below the number of types: a new module of that
    // type ("IO Modules can only be put inside a Container" and null at the
    // root for an IO module type). Above it: found file index - types - 1;
    // a "kv1" file is a prefab from the install folder's "prefabs/" (null
    // answered), any other a "VST Plugin" module that loads it. The new
    // object lands at (x, y) in the view kind (x < 0: the default place),
    // at the default place in the other kind, and becomes the only
    // selected child. Null when nothing was made.
    CDocOb* InsertModule(int kind, int index, int x, int y);
    // Writes the selected children into the process-wide paste store. An
    // IO module among them refuses with a warning ("Can't Copy (or Cut) an
    // 'IO Module'. Please un-select it and try again"): false, the store
    // unchanged. A copied module keeps only the wires whose both ends are
    // copied.
    bool CopySelection();
    // Adds the store's objects as new children, selected, their mean
    // top-left corner on (x, y) in the view kind (-1, -1: the default
    // places); at most one spare plug (the last) stays per module. A store
    // that cannot be read shows why and adds nothing.
    void Paste(int x, int y, int kind);
    // Reads the document file and pastes its root's children here, as
    // Paste. A file that cannot be read shows why and changes nothing.
    void InsertFromFile(int kind, const std::string& path, int x, int y);
    // Moves the selected modules into a new "Container" child; wires
    // crossing its border pass through one IO plug pair each. The new
    // container (null when none can be made).
    CContainer* MakeContainerFromSelection();
    // The selected free controls go into a new "Control Group".
    void GroupSelected();
    // Each selected control group gives its children back and goes.
    void UngroupSelected();
    // Deletes every selected child (only while editable).
    void DeleteSelected();
    // The source of the insert jitter: a number 0..32767 per call. Null
    // restores the built-in generator. Tests make the jitter known.
    static void SetInsertRandomSource(std::function<int()> source);
    // Whether the paste store holds a copied selection.
    static bool HasCopiedSelection();
    // Empties the paste store (tests, and a library about to unload).
    static void ClearCopiedSelection();

    // ---- the engine ----

    // Builds the children into the engine container `context`, whose voices
    // receive the units; this container's own unit owns them. Child
    // containers with a note source become engine containers of their own;
    // other child containers (and the children inside them) are merged into
    // the context. Then every wire between two modules with units becomes
    // an engine connection, except a wire into an IO plug whose partner has
    // no wire to an enabled module. Then the MIDI automator's hidden wires.
    void BuildEngineChildren(ug_container* context);
    // Polyphony, execution order and voices of the container's engine unit,
    // in that order. Throws KvException for a feedback path.
    void PrepareEngine();

    // ---- views, skin, document ----

    void SetScrollPosition(int kind, int x, int y);
    // Asks the document to open the structure and panel views that were
    // open when the document was stored, here and in every child container.
    void ReopenViews();
    int32_t GetOpenViews() const { return m_open_views; }
    SkinInfo* GetSkin() const { return m_skin; }
    const std::string& GetSkinName() const { return m_skin_name; }
    // The new skin is kept, NC_SKIN_CHANGED (data 0) is notified, then the
    // skin given up is told.
    void SetSkin(SkinInfo* skin);
    // The skin of that name from the skin list (which falls back to
    // "default"), or only the name while no skin list is installed. The
    // name is kept as given either way.
    void SetSkinByName(const std::string& name);
    // Looks the skins of this container and of every container inside it
    // up again by their names: after a document's own skins have joined the
    // skin list.
    void ResolveSkins();
    // Set on the root only, by whoever reads or makes the document.
    void SetDocument(DocumentContext* document) { m_document = document; }

    // Own plugs of that direction (DR_IN or DR_OUT) and datatype DT_AUDIO,
    // spares left out: the plug-in's channel counts.
    int CountAudioPlugs(int direction) const;
    // The index-th of those plugs (host channel index, from 0); null when
    // index is negative or past the count.
    CPlug2* FindAudioPlug(int direction, int index) const;
    // The first own plug of direction DR_IN / DR_OUT and datatype DT_MIDI,
    // spares left out; null when none.
    CPlug2* FindMidiInPlug() const;
    CPlug2* FindMidiOutPlug() const;

    // The container that started the copy in progress (its IsSelected
    // answers false); null when none. Cleared when that container goes.
    static void SetCopySource(CContainer* container);
    static CContainer* GetCopySource();

private:
    void AddOwnParameters();
    void NotifyProgramParameters();
    void ApplyParameterChunk(const ChunkContents& contents, bool current_program_only);
    // The nth own plug of that direction and datatype, spares left out; null
    // when there is none.
    CPlug2* FindOwnPlug(int direction, int datatype, int nth = 0) const;
    void ReadChildren(Archive& ar);
    void LinkLoadedChild(Archive& ar, Serializable* object, bool convert_old_wires);
    // While reading: the object's container becomes this one and the object
    // goes to the tail (ReadChildren puts the wires last afterwards).
    void AppendLoadedChild(CDocOb* object);
    // A "Patch Select" module came or went: NC_PATCH_SELECT_NOTICE to the
    // document's views, NC_CHILD_CHANGED (data: this) to the parent.
    void NotifyPatchSelectChanged();
    // Every tab box among the children forgets the object (while closing:
    // every tab box not yet deleted).
    void DropTabTags(const CDocOb* object);
    // Stops the sound when it runs; true when it did.
    bool StopSoundForEdit();
    void RestartSoundAfterEdit(bool was_running);
    void PasteObjects(const std::vector<CDocOb*>& objects, const Point& structure_target,
                      const Point& panel_target);

    int32_t m_open_views = 0;
    DocumentContext* m_document = nullptr;  // the root's only; not owned
    Rect m_panel_rect{30, 30, 530, 330};
    Rect m_structure_rect{0, 0, 500, 400};
    Point m_panel_scroll;
    Point m_structure_scroll;
    SkinInfo* m_skin = nullptr;  // the skin list's
    std::string m_skin_name;
    std::vector<CDocOb*> m_children;  // owned; head first
    // While the destructor deletes the children: the child being deleted
    // (already off the list, so its own RemoveChild need not search for it)
    // and the tab boxes still to go, so that a leaving child costs no walk
    // over the whole list and closing stays linear in the children.
    bool m_closing = false;
    CDocOb* m_closing_child = nullptr;
    std::vector<CDocOb*> m_closing_tab_boxes;
    int32_t m_current_program = 0;
    std::vector<std::string> m_program_names;
    // The container's own parameters "Skin", "Program", "Program Name"
    // (owned through m_parameters).
    parameter_cug_xtra* m_xtra[3] = {};
    // Children made while reading (converted old objects), which a failed
    // read must delete itself; and objects read as children that are no
    // document objects, kept unlinked until the container goes, so nothing
    // read earlier is left pointing at a deleted object.
    std::vector<CDocOb*> m_made_on_load;
    std::vector<Serializable*> m_dropped_on_load;
};

// The direct children of a container, head to tail: every child document
// object (modules, then wires). Callers that want modules only take the
// children that are CUGs. A null container yields nothing. The container's
// child list must stay unchanged while it walks.
class it_doc_ob : public GenericIterator<CDocOb> {
public:
    explicit it_doc_ob(const CContainer* container) : m_container(container) {}
    void First() override { m_index = 0; }
    void Next() override {
        if (!IsDone()) ++m_index;
    }
    bool IsDone() override { return !m_container || m_index >= m_container->GetChildren().size(); }
    CDocOb* CurrentItem() override { return IsDone() ? nullptr : m_container->GetChildren()[m_index]; }

private:
    const CContainer* m_container;
    std::size_t m_index = 0;
};

// The direct children of a container that are parameters, head to tail.
// The container's child list must stay unchanged while it walks.
class it_parameter_container : public GenericIterator<generic_parameter> {
public:
    explicit it_parameter_container(const CContainer* container) : m_container(container) {}
    void First() override;
    void Next() override;
    bool IsDone() override { return m_index >= m_container->GetChildren().size(); }
    generic_parameter* CurrentItem() override;

private:
    void SkipOthers();

    const CContainer* m_container;
    std::size_t m_index = 0;
};

// Adds the stored classes of containers (CUG_with_patches, CContainer, and
// the old "CLine" and "CPanelBox" that early documents hold) to a registry.
void RegisterContainerClasses(ClassRegistry& registry);

}  // namespace kv
