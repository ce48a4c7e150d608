-- The network classes as scripts see them, and a framed exchange between a script server and a script protocol.
dofile('testing.lua')

test('names of the six classes', function()
  sameNames(Server, { 'create', 'close', 'isOpen', 'acceptNext' }, 'Server')
  sameNames(Connection, { 'getIp' }, 'Connection')
  sameNames(Protocol, { 'create', 'connect', 'disconnect', 'isConnected', 'isConnecting', 'getConnection',
    'setConnection', 'send', 'recv', 'setXteaKey', 'getXteaKey', 'generateXteaKey', 'enableXteaEncryption',
    'enableChecksum' }, 'Protocol')
  sameNames(ProtocolHttp, { 'create', 'connect', 'disconnect', 'send', 'recv' }, 'ProtocolHttp')
  sameNames(InputMessage, { 'create', 'setBuffer', 'getBuffer', 'skipBytes', 'getU8', 'getU16', 'getU32',
    'getU64', 'getString', 'peekU8', 'peekU16', 'peekU32', 'peekU64', 'decryptRsa', 'getReadSize',
    'getUnreadSize', 'getMessageSize', 'eof' }, 'InputMessage')
  sameNames(OutputMessage, { 'create', 'getBuffer', 'reset', 'addU8', 'addU16', 'addU32', 'addU64', 'addString',
    'addPaddingBytes', 'encryptRsa', 'getMessageSize', 'setMessageSize', 'getWritePos', 'setWritePos' },
    'OutputMessage')
  for _, class in ipairs({ Server, Connection, Protocol, ProtocolHttp, InputMessage, OutputMessage }) do
    eq(class.getUseCount, LuaObject.getUseCount, 'stands on LuaObject')
  end
end)

test('message cases', function()
  local cases = {
    { 'a 3-byte message', function(m) m:setBuffer('abc') end, { read = 0, unread = 3, eof = false } },
    { 'after getU16', function(m) m:setBuffer('abc') m:getU16() end, { read = 2, unread = 1, eof = false } },
    { 'peekU8 keeps the position', function(m)
      m:setBuffer('abc') m:getU16() eq(m:peekU8(), string.byte('c'), 'third byte')
    end, { read = 2, unread = 1, eof = false } },
    { 'skipBytes past the end', function(m) m:setBuffer('abc') m:skipBytes(100) end,
      { read = 100, unread = -97, eof = true } },
  }
  for _, case in ipairs(cases) do
    local message = InputMessage.create()
    case[2](message)
    eq({ read = message:getReadSize(), unread = message:getUnreadSize(), eof = message:eof() }, case[3], case[1])
  end
  local message = InputMessage.create()
  message:setBuffer('abc')
  message:getU16()
  raises(function() message:getU16() end, 'InputMessage eof reached')
  eq(message:getUnreadSize(), 1, 'a failed read keeps the position')
  message:skipBytes(100)
  raises(function() message:getU8() end, 'InputMessage eof reached')

  local out = OutputMessage.create()
  out:addU16(0x1234)
  eq({ out:getBuffer(), out:getMessageSize(), out:getWritePos() }, { '\52\18', 2, 10 }, 'addU16')
  out:addString('')
  eq(out:getBuffer(), '\52\18\0\0', 'an empty text is its length')
  out:addPaddingBytes(-5, 0)
  eq({ out:getBuffer(), out:getMessageSize() }, { '\52\18\0\0', 4 }, 'no padding for a negative count')
end)

test('a fresh protocol', function()
  local protocol = Protocol.create(1, 2)
  eq(protocol:getClassName(), 'Protocol', 'class')
  eq({ protocol:isConnected(), protocol:isConnecting(), protocol:getConnection() }, { false, false, nil }, 'unconnected')
  eq(protocol:getXteaKey(), { 0, 0, 0, 0 }, 'key')
  local out = OutputMessage.create()
  out:addU8(7)
  protocol:send(out)
  eq(out:getMessageSize(), 0, 'send resets the message')
end)

-- A server and a protocol on 127.0.0.1 exchange one frame each way under checksum and XTEA.
local server, port
for candidate = 47300, 47399 do
  server = Server.create(candidate)
  if server then port = candidate break end
end
check(server, 'a free port')

local exchange = { log = {} }
local function framed(protocol)
  protocol:setXteaKey(0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10)
  protocol:enableXteaEncryption()
  protocol:enableChecksum()
end

server.onAccept = function(self, connection, text, value)
  exchange.log[#exchange.log + 1] = 'accept ' .. value
  local host = Protocol.create()
  exchange.host = host
  framed(host)
  host:setConnection(connection)
  host.onRecv = function(protocol, message)
    exchange.log[#exchange.log + 1] = 'host got ' .. message:getString()
    local reply = OutputMessage.create()
    reply:addString('pong')
    protocol:send(reply)
  end
  host:recv()
end
server:acceptNext()

local client = Protocol.create()
exchange.client = client
framed(client)
client.onConnect = function(protocol)
  exchange.log[#exchange.log + 1] = 'connected'
  local message = OutputMessage.create()
  message:addString('ping')
  protocol:send(message)
  protocol:recv()
end
client.onRecv = function(protocol, message)
  exchange.log[#exchange.log + 1] = 'client got ' .. message:getString()
end
client.onError = function(protocol, text, value)
  exchange.log[#exchange.log + 1] = 'client error ' .. value
end
client:connect('127.0.0.1', port)

local steps = {
  { name = 'one framed message each way', fn = function()
    if #exchange.log < 4 then return true end
    table.sort(exchange.log)
    eq(exchange.log, { 'accept 0', 'client got pong', 'connected', 'host got ping' }, 'events')
    client:disconnect()
    exchange.host:disconnect()
    server:close()
    eq(server:isOpen(), false, 'closed')
  end },
}

g_dispatcher.scheduleEvent(keep(function() g_logger.fatal('network suite timed out') end), 60000)
runSteps(steps, finish)
