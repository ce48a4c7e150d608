// Server messages for the read-loop benchmarks: made once, parsed again from their start at every pass.
#pragma once

#include "game/protocolgame.h"
#include "net/inputmessage.h"

#include <cstdint>
#include <string>
#include <vector>

class ParsedMessages {
public:
    explicit ParsedMessages(const std::vector<std::string>& payloads)
    {
        for(const std::string& bytes : payloads) {
            m_messages.emplace_back(new InputMessage);
            m_messages.back()->setBuffer(bytes);
        }
        if(!m_messages.empty())
            m_start = m_messages.front()->getReadPos();
    }

    void parseAll(const ProtocolGamePtr& protocol) const
    {
        for(const InputMessagePtr& msg : m_messages) {
            msg->setReadPos(m_start);
            protocol->parseMessage(msg);
        }
    }

private:
    std::vector<InputMessagePtr> m_messages;
    uint32_t m_start = 0;
};
