-- A Lua DSP processor for Ardour that plays four overlapping notes on the
-- session's timeline (at 0.2, 0.6, 1.0 and 1.4 s, each held a second), so an
-- export of the session hears them. Installed into Ardour's user scripts
-- folder by the Ardour session test.
ardour { ["type"] = "dsp", name = "Four Notes" }
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
local events = { {0.2, 0x90, 60}, {0.6, 0x90, 64}, {1.0, 0x90, 67}, {1.2, 0x80, 60},
                 {1.4, 0x90, 72}, {1.6, 0x80, 64}, {2.0, 0x80, 67}, {2.4, 0x80, 72} }
function dsp_run (_, _, n_samples)
  local n = 1
  if Session:transport_rolling () then
    local from = Session:transport_sample ()
    local rate = Session:nominal_sample_rate ()
    for _, e in ipairs (events) do
      local at = math.floor (e[1] * rate)
      if at >= from and at < from + n_samples then
        midiout[n] = { time = at - from + 1, data = { e[2], e[3], e[2] == 0x90 and 100 or 64 } }
        n = n + 1
      end
    end
  end
end
