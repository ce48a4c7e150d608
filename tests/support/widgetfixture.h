// A headless widget fixture: real Lua with the widget class, the UI manager's root, and named widgets that scripts
// reach by name, destroyed and checked at the end.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/eventdispatcher.h"
#include "lua/luatestfixture.h"
#include "markup/qvmldocument.h"
#include "support/logcapture.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

namespace qvtest {

class WidgetTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass("UIWidget");
        g_lua.registerGlobalFunction("widget", [this](LuaInterface* lua) {
            lua->pushObject(m_named.at(lua->popString()));
            return 1;
        });
        g_ui.init();
        m_logStart = logHistory().size();
    }

    void TearDown() override
    {
        for(auto& [name, w] : m_named) {
            if(!w->isDestroyed())
                w->destroy();
        }
        g_ui.terminate();
        g_dispatcher.poll();
        g_lua.collectGarbage();
        for(auto& [name, w] : m_named)
            EXPECT_EQ(w->getUseCount(), 1) << name << " is held by nothing else once destroyed";
        m_named.clear();
        LuaTest::TearDown();
    }

    // W is UIWidget or a class derived from it; the test keeps it until the end.
    template<typename W = UIWidget>
    stdext::shared_object_ptr<W> make(const std::string& name, const UIWidgetPtr& parent = nullptr)
    {
        stdext::shared_object_ptr<W> w(new W);
        w->setId(name);
        m_named[name] = w;
        if(parent)
            parent->addChild(w);
        return w;
    }

    // The first node of a markup text.
    static QVMLNodePtr parse(const std::string& text)
    {
        std::stringstream in(text);
        return QVMLDocument::parse(in, "test.qvui")->atIndex(0);
    }

    // The messages logged since the last call.
    std::vector<std::string> logged()
    {
        std::vector<std::string> texts;
        auto lines = logHistory();
        for(size_t i = m_logStart; i < lines.size(); ++i)
            texts.push_back(lines[i].message);
        m_logStart = lines.size();
        return texts;
    }

    static int count(const std::vector<std::string>& lines, const std::string& text)
    {
        int n = 0;
        for(const std::string& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    static bool mentions(const std::vector<std::string>& lines, const std::string& text)
    {
        return count(lines, text) > 0;
    }

    static std::string ids(const UIWidgetList& list)
    {
        std::string text;
        for(const UIWidgetPtr& w : list)
            text += (text.empty() ? "" : ",") + w->getId();
        return text;
    }

    std::map<std::string, UIWidgetPtr> m_named;
    size_t m_logStart = 0;
};

} // namespace qvtest
