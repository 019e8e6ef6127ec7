#pragma once
// The room directory's one server-side script. Every decision that nodes share runs
// inside it, so Redis applies it atomically: two nodes never both take a room's last
// seat or both create one name.
//
// Call: EVALSHA sha 0 op node args...; every answer is an array whose first item is
// the outcome ("ok", "none", "full", "closed", "taken", "gone", "unregistered").
//
// Keys (all under "tablaro:"):
//   node:<id>          the node's address, with the heartbeat's time-to-live
//   nodes              set of node ids that registered (the reaper's list)
//   rooms:<id>         set of the room keys a node holds
//   room:<len>:<version>:<name>
//                      hash: node, ver, name, limit, cap, open, visible, members
//                      (seated on the node), held (seats reserved, not yet taken),
//                      seq (creation order)
//   open:<len>:<version>:<limit>  and  open:<len>:<version>:all
//                      sorted sets of room names by seq: the visible, open rooms
//                      with a free seat, what a random join takes from
//   resv:<token>       hash: room (its key), node (the room's node)
//   due                sorted set of reservation tokens by the time they lapse (ms)
//   seq                counter of creation order and of service-chosen names
namespace tablaro::rooms::cluster {

inline constexpr const char* DIRECTORY_SCRIPT = R"LUA(
local P = 'tablaro:'
local op, me = ARGV[1], ARGV[2]
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)

local function roomKey(ver, name) return P .. 'room:' .. #ver .. ':' .. ver .. ':' .. name end
local function indexKey(ver, limit) return P .. 'open:' .. #ver .. ':' .. ver .. ':' .. limit end
local function alive(node) return redis.call('EXISTS', P .. 'node:' .. node) == 1 end

local function reindex(key)
  local r = redis.call('HMGET', key, 'ver', 'name', 'limit', 'cap', 'open', 'visible', 'members', 'held', 'seq')
  if not r[1] then return end
  local a, b = indexKey(r[1], r[3]), indexKey(r[1], 'all')
  if r[5] == '1' and r[6] == '1' and tonumber(r[7]) + tonumber(r[8]) < tonumber(r[4]) then
    redis.call('ZADD', a, r[9], r[2])
    redis.call('ZADD', b, r[9], r[2])
  else
    redis.call('ZREM', a, r[2])
    redis.call('ZREM', b, r[2])
  end
end

local function dropRoom(key)
  local r = redis.call('HMGET', key, 'ver', 'name', 'limit', 'node')
  if not r[1] then return end
  redis.call('ZREM', indexKey(r[1], r[3]), r[2])
  redis.call('ZREM', indexKey(r[1], 'all'), r[2])
  redis.call('SREM', P .. 'rooms:' .. r[4], key)
  redis.call('DEL', key)
end

-- A reservation ends; when it was not taken its seat is free again.
local function release(token)
  local rk = redis.call('HGET', P .. 'resv:' .. token, 'room')
  if not rk then return end
  redis.call('DEL', P .. 'resv:' .. token)
  redis.call('ZREM', P .. 'due', token)
  if tonumber(redis.call('HGET', rk, 'held') or '0') > 0 then
    redis.call('HINCRBY', rk, 'held', -1)
    reindex(rk)
  end
end

local function sweep()
  for _, token in ipairs(redis.call('ZRANGEBYSCORE', P .. 'due', '-inf', now, 'LIMIT', 0, 64)) do
    release(token)
  end
end

-- Nodes whose heartbeat lapsed leave the directory with all their rooms.
local function reap()
  for _, id in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
    if not alive(id) then
      for _, key in ipairs(redis.call('SMEMBERS', P .. 'rooms:' .. id)) do dropRoom(key) end
      redis.call('DEL', P .. 'rooms:' .. id)
      redis.call('SREM', P .. 'nodes', id)
    end
  end
end

-- The room's node when the room exists on a live node; a dead node's room goes.
local function liveRoom(key)
  local node = redis.call('HGET', key, 'node')
  if not node then return nil end
  if not alive(node) then
    dropRoom(key)
    return nil
  end
  return node
end

local function reserve(key, token, ttl, created)
  local r = redis.call('HMGET', key, 'node', 'name')
  redis.call('HSET', P .. 'resv:' .. token, 'room', key, 'node', r[1])
  redis.call('ZADD', P .. 'due', now + tonumber(ttl), token)
  redis.call('HINCRBY', key, 'held', 1)
  reindex(key)
  return {'ok', r[1], redis.call('GET', P .. 'node:' .. r[1]) or '', r[2], created and '1' or '0'}
end

local function tryJoin(key, token, ttl)
  if not liveRoom(key) then return {'none'} end
  local r = redis.call('HMGET', key, 'open', 'members', 'held', 'cap')
  if r[1] ~= '1' then return {'closed'} end
  if tonumber(r[2]) + tonumber(r[3]) >= tonumber(r[4]) then return {'full'} end
  return reserve(key, token, ttl, false)
end

local function create(ver, name, limit, cap, open, visible, token, ttl)
  if name == '' then
    repeat name = 'room-' .. redis.call('INCR', P .. 'seq') until not liveRoom(roomKey(ver, name))
  elseif liveRoom(roomKey(ver, name)) then
    return {'taken'}
  end
  local key = roomKey(ver, name)
  redis.call('HSET', key, 'node', me, 'ver', ver, 'name', name, 'limit', limit, 'cap', cap, 'open', open,
             'visible', visible, 'members', 0, 'held', 0, 'seq', redis.call('INCR', P .. 'seq'))
  redis.call('SADD', P .. 'rooms:' .. me, key)
  return reserve(key, token, ttl, true)
end

if op == 'beat' then
  local known = redis.call('SISMEMBER', P .. 'nodes', me) == 1 and alive(me)
  redis.call('SET', P .. 'node:' .. me, ARGV[3], 'PX', ARGV[4])
  redis.call('SADD', P .. 'nodes', me)
  reap()
  sweep()
  return {'ok', known and '1' or '0'}
end
if op == 'leave' then
  for _, key in ipairs(redis.call('SMEMBERS', P .. 'rooms:' .. me)) do dropRoom(key) end
  redis.call('DEL', P .. 'rooms:' .. me, P .. 'node:' .. me)
  redis.call('SREM', P .. 'nodes', me)
  return {'ok'}
end
if not alive(me) then return {'unregistered'} end
sweep()

if op == 'create' then
  return create(ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7], ARGV[8], ARGV[9], ARGV[10])
elseif op == 'join' then
  return tryJoin(roomKey(ARGV[3], ARGV[4]), ARGV[5], ARGV[6])
elseif op == 'joinorcreate' then
  local key = roomKey(ARGV[3], ARGV[4])
  if liveRoom(key) then return tryJoin(key, ARGV[9], ARGV[10]) end
  return create(ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7], ARGV[8], ARGV[9], ARGV[10])
elseif op == 'random' then
  local ver, limit, token, ttl = ARGV[3], ARGV[4], ARGV[5], ARGV[6]
  local idx = indexKey(ver, limit == '0' and 'all' or limit)
  for round = 1, 8 do
    local names = redis.call('ZRANGE', idx, 0, 15)
    if #names == 0 then return {'none'} end
    for _, name in ipairs(names) do
      local key = roomKey(ver, name)
      local r = tryJoin(key, token, ttl)
      if r[1] == 'ok' then return r end
      if r[1] == 'none' then redis.call('ZREM', idx, name) else reindex(key) end
    end
  end
  return {'none'}
elseif op == 'claim' then
  -- A redirected client reached the room's node: the seat stays held until the node
  -- reports the member seated (sync with this token).
  local token = ARGV[3]
  local r = redis.call('HMGET', P .. 'resv:' .. token, 'room', 'node')
  local due = redis.call('ZSCORE', P .. 'due', token)
  if not r[1] or r[2] ~= me or not due then return {'gone'} end
  if redis.call('EXISTS', r[1]) == 0 then
    release(token)
    return {'gone'}
  end
  redis.call('ZADD', P .. 'due', now + tonumber(ARGV[4]), token)
  local room = redis.call('HMGET', r[1], 'ver', 'name')
  return {'ok', room[1], room[2]}
elseif op == 'release' then
  release(ARGV[3])
  return {'ok'}
elseif op == 'sync' then
  -- The node's own state of one of its rooms; a claim token names the seat just taken.
  local ver, name = ARGV[3], ARGV[4]
  local key = roomKey(ver, name)
  if ARGV[10] ~= '' then
    redis.call('DEL', P .. 'resv:' .. ARGV[10])
    if redis.call('ZREM', P .. 'due', ARGV[10]) == 1 and redis.call('HGET', key, 'node') == me and
       tonumber(redis.call('HGET', key, 'held')) > 0 then
      redis.call('HINCRBY', key, 'held', -1)
    end
  end
  local owner = redis.call('HGET', key, 'node')
  if owner and owner ~= me then
    if alive(owner) then return {'taken'} end
    dropRoom(key)
    owner = nil
  end
  if not owner then
    redis.call('HSET', key, 'node', me, 'ver', ver, 'name', name, 'held', 0, 'seq', redis.call('INCR', P .. 'seq'))
    redis.call('SADD', P .. 'rooms:' .. me, key)
  end
  redis.call('HSET', key, 'members', ARGV[5], 'limit', ARGV[6], 'cap', ARGV[7], 'open', ARGV[8], 'visible', ARGV[9])
  reindex(key)
  return {'ok'}
elseif op == 'drop' then
  local key = roomKey(ARGV[3], ARGV[4])
  if ARGV[5] ~= '' then release(ARGV[5]) end
  if redis.call('HGET', key, 'node') == me then dropRoom(key) end
  return {'ok'}
end
return redis.error_reply('unknown directory operation ' .. tostring(op))
)LUA";

}  // namespace tablaro::rooms::cluster
