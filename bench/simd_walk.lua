-- wrk script for simd_bench.sh: every connection walks the chain's heights
-- in order with "/getblock/<height>" requests, as the wallet's full scan
-- does, wrapping around at the tip. Connections start at different heights
-- so that they do not all ask for the same block at once.
--
-- SIMD_TIP (environment) is the tip height of the node under test.

local tip = tonumber(os.getenv("SIMD_TIP") or "0")
local next_thread = 0

function setup(thread)
  thread:set("start", next_thread * 7919)
  next_thread = next_thread + 1
end

function init(args)
  height = start % (tip + 1)
end

function request()
  local path = "/getblock/" .. height
  height = (height + 1) % (tip + 1)
  return wrk.format("GET", path)
end
