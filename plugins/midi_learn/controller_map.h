#pragma once
// The controller map the two MIDI-learn modules share: 128 controller
// numbers (entry k is the controller that controller k becomes) in a named
// shared block, one per "ID" text and "Instance" number, loaded from the map
// file "MIDIControllers.txt" when the block is new and written back by the
// learning module.
//
// Names and paths. The map name is the ID's first 125 characters followed by
// the instance as two digits. Everything built from it for the system goes
// through SafeName, an injective percent-encoding that leaves no separator,
// no '.' and no control character, so two IDs never share a map and no ID
// can pick a path or climb out of the map folder. The shared-memory name
// adds a product prefix and the user id: one user's instances never meet
// another user's block.
//
// Both the block and the file are outside input: every entry read from
// either is checked, and one outside 1..127 stands for the identity.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/midi_learn/shared_block.h"

namespace midi_learn {

inline constexpr int kControllers = 128;
inline constexpr size_t kMapBytes = kControllers * sizeof(int32_t);
// The map name keeps this many characters of the ID.
inline constexpr int kMapNameIdChars = 125;
inline constexpr int kMaxInstance = 99;
// The buffer HOST_RESOLVE_FILENAME fills; a path that fills it is refused.
inline constexpr size_t kResolveBufferSize = 4096;
inline constexpr const char* kMapFileName = "MIDIControllers.txt";
// 128 lines of "%3d,%3d\r\n".
inline constexpr size_t kMapFileBytes = 1152;
// A map file is read up to this many bytes (a written one has 1152).
inline constexpr size_t kMaxMapFileRead = 64 * 1024;

using ControllerTable = std::array<int32_t, kControllers>;

ControllerTable IdentityTable();
// "%.*s%02d": the ID's first 125 characters and the instance (0..99).
std::string MapName(std::string_view id, int instance);
// '/', '\', '.', '%', control characters and DEL become "%XX".
std::string SafeName(std::string_view name);
// "/kvcc-<uid>-p<safe name>", or when that exceeds a file name's length,
// "/kvcc-<uid>-b<base64url of the name>".
std::string SharedObjectName(std::string_view map_name, unsigned uid);
// The folder of the map file from the path the host resolved for the "ID"
// pin: the path less the ID text when it ends with a separator and the ID,
// else the path cut at its last '/' or '\' (whole without one). False for
// an empty path or a folder with a ".." component.
bool MapFolder(std::string_view resolved, std::string_view id, std::string* folder);
// <folder>/<safe map name>/MIDIControllers.txt
std::string MapFilePath(const std::string& folder, std::string_view map_name);

// A map file's text: line i gives entry i, the value after the line's first
// comma; entries that are missing, 0 or outside 1..127 are the identity.
ControllerTable ParseMapText(std::string_view text);
// 128 lines "%3d,%3d\r\n" of index and entry.
std::string FormatMapText(const ControllerTable& table);
// The table of a map file; the identity when there is none or it cannot be read.
ControllerTable LoadMapFile(const std::string& path);
// Writes the map file (its folder made when missing) through a temporary
// file renamed into place, so a failed write leaves the old file whole.
bool SaveMapFile(const std::string& folder, std::string_view map_name, const ControllerTable& table);

// One instance's view of a shared map.
class ControllerMap {
public:
    // Attaches to the map for this name. With a folder, a new map is loaded
    // from its file; without one (no "ID" resolved yet) it starts as the
    // identity. False when the shared block cannot be had.
    bool Open(std::string_view map_name, const std::string* folder);
    // Detaches; the last instance's detach ends the map.
    void Close();
    bool IsOpen() const { return m_block.IsOpen(); }
    const std::string& Name() const { return m_name; }
    bool Initialised() const { return m_block.Initialised(); }

    // The controller that `controller` (0..127) becomes; the identity for an
    // entry outside 1..127.
    int Map(int controller) const;
    void Set(int controller, int value);
    void SetIdentity();
    ControllerTable Table() const;
    // Writes the map file when the map has a folder. False when nothing was written.
    bool Save() const;

private:
    int32_t* Entries() const { return static_cast<int32_t*>(m_block.Data()); }

    SharedBlock m_block;
    std::string m_name;
    std::string m_folder;
    bool m_has_folder = false;
};

}  // namespace midi_learn
