-- ardour7-lua instance-memory.lua DIR PLUGIN_ID LV2|VST3 N: a 48 kHz session (Dummy engine) with N
-- stereo tracks, then the plug-in on each; prints the process's resident memory before the plug-ins
-- and after, in KiB.
-- tools/ardour/instance-memory.sh runs it for 1 and 64 instances and prints the cost of one.
local dir, pid, ptype, n = arg[1], arg[2], arg[3], tonumber(arg[4])
local function rss()
  for line in io.lines("/proc/self/status") do
    local kib = line:match("^VmRSS:%s+(%d+)")
    if kib then return tonumber(kib) end
  end
end
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, "m", 48000), "create_session failed")
local tracks = Session:new_audio_track(2, 2, nil, n, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
ARDOUR.LuaAPI.usleep(1000000)
-- The tracks are there before the count starts: only the plug-ins are measured.
local before = rss()
for t in tracks:iter() do
  local p = ARDOUR.LuaAPI.new_plugin(Session, pid, ARDOUR.PluginType[ptype], "")
  assert(not p:isnil(), "new_plugin failed for " .. pid)
  assert(t:add_processor_by_index(p, 0, nil, true) == 0, "add_processor failed")
end
-- Let every instance run a while, so whatever it sizes when it plays is counted.
ARDOUR.LuaAPI.usleep(2000000)
print(string.format("instances=%d rss_before_kib=%d rss_after_kib=%d", n, before, rss()))
close_session()
