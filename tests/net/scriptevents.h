// A Lua engine with the network classes, whose objects record their script events in one list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/luaobject.h"
#include "net/connection.h"
#include "scriptapi/globalsapi.h"
#include "scriptapi/networkapi.h"
#include "support/logcapture.h"
#include "support/luachunk.h"
#include "support/peer.h"

// Gives each test a fresh Lua engine and turns the callbacks of network objects into lines of text
// that can be compared in order. SetUp defines a script function that installs recording handlers;
// watch makes a C++ object a script global and passes it to that function. The handlers append to
// the script list "events", which events() copies out and waitEvents polls until it is long
// enough. TearDown empties the script's references before the engine and then the connections are
// shut down.
class ScriptEventsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_lua.init();
        registerGlobalsApi();
        registerNetworkClasses();
        // A text message is recorded as its hex; a binary one is drained byte by byte after its
        // unread size, so the bytes 0a 0b become "recv 2 0a0b".
        run(R"(
            events = {}
            local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
            function watch(object)
              object.onConnect = function(self) events[#events + 1] = 'connect' end
              object.onRecv = function(self, message)
                if type(message) == 'string' then events[#events + 1] = 'recv ' .. hex(message) return end
                local unread, bytes = message:getUnreadSize(), {}
                while not message:eof() do bytes[#bytes + 1] = string.format('%02x', message:getU8()) end
                events[#events + 1] = 'recv ' .. unread .. ' ' .. table.concat(bytes)
              end
              object.onError = function(self, text, value) events[#events + 1] = 'error ' .. value .. ' ' .. text end
              object.onAccept = function(self, connection, text, value)
                accepted = connection
                events[#events + 1] = 'accept ' .. value .. ' ' .. text
              end
            end
        )");
        m_logMark = qvtest::logHistory().size();
    }

    void TearDown() override
    {
        // Collecting here releases connections and protocols held by the script while the engine
        // still runs.
        run("accepted = nil events = {} collectgarbage()");
        g_lua.terminate();
        Connection::terminate();
    }

    static void run(const std::string& code) { qvtest::runChunk(code); }

    // Makes the object the script global name, with its events recorded.
    void watch(const std::string& name, const LuaObjectPtr& object)
    {
        // setField takes the object off the stack and the pop removes the environment, which
        // leaves the stack as it was.
        g_lua.getGlobalEnvironment();
        g_lua.pushObject(object);
        g_lua.setField(name);
        g_lua.pop();
        run("watch(" + name + ")");
    }

    static std::string text(const std::string& expression) { return qvtest::chunkText(expression); }

    std::vector<std::string> events()
    {
        run("result = table.concat(events, '\\n')");
        g_lua.getGlobal("result");
        std::vector<std::string> out;
        std::string all = g_lua.popString();
        std::size_t start = 0;
        // An empty list gives an empty string and must yield no entries, not one blank one. For
        // "a\nb" start goes 0, 2, 4, and 4 is past the size of 3, which ends the loop.
        while(!all.empty() && start <= all.size()) {
            const std::size_t end = std::min(all.find('\n', start), all.size());
            out.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    bool waitEvents(std::size_t count, int ms = 5000)
    {
        return qvtest::pollUntil([&] { return events().size() >= count; }, ms);
    }

    // Lines logged since the test began that contain the fragment.
    int loggedWith(const std::string& fragment) const { return qvtest::loggedSince(m_logMark, fragment); }

    std::size_t m_logMark = 0;
};
