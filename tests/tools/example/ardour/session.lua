-- Plays the plug-in in a headless Ardour session: a MIDI track whose
-- instrument is the plug-in, fed four notes by the Lua DSP processor "Four
-- Notes" (four_notes.lua, installed in Ardour's user scripts folder) in
-- front of it, a 3-second export of the session to a WAV file, then the
-- session closed. Arguments come from the environment: KV_SESSION_DIR (where the
-- session and render.wav go), KV_PLUGIN_NAME (the plug-in's name as
-- Ardour's VST scanner reports it).
local dir = os.getenv("KV_SESSION_DIR")
local plugin_name = os.getenv("KV_PLUGIN_NAME")
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir .. "/session", "kvsession", 48000), "no session")
local info = ARDOUR.LuaAPI.new_plugin_info(plugin_name, ARDOUR.PluginType.LXVST)
assert(not info:isnil(), "the plug-in is not known to Ardour")
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, info, nil, nil, 1, "Synth",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local route = tracks:front():to_route()
assert(not route:nth_plugin(0):isnil(), "no plug-in on the track")

local proc = ARDOUR.LuaAPI.new_luaproc(Session, "Four Notes")
assert(not proc:isnil(), "no note processor")
assert(route:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the note processor")

local e = Session:simple_export()
e:set_name("render")
e:set_folder(dir)
e:set_range(0, 3 * 48000)
assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
assert(e:check_outputs(), "no outputs to export")
assert(e:run_export(), "export failed")
print("exported")
-- Ardour frees the session's tracks and its export set-up in close_session:
-- references this script still held would be released after that, into
-- freed memory.
e, proc, route, tracks, info = nil, nil, nil, nil, nil
collectgarbage()
close_session()
print("closed")
