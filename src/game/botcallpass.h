// Lets the session's own requests and callbacks pass the bot-call rule, and puts the rule back as it was.
#pragma once

#include "game/game.h"

// Scoped: a script on the stack cannot be refused the session's own calls, and the rule is not
// armed by a pass that happens before the game starts.
class BotCallPass {
public:
    explicit BotCallPass(Game& game) : m_game(game), m_previous(game.isDenyingBotCall()) { game.setDenyBotCall(false); }
    ~BotCallPass() { m_game.setDenyBotCall(m_previous); }
    BotCallPass(const BotCallPass&) = delete;
    BotCallPass& operator=(const BotCallPass&) = delete;

private:
    Game& m_game;
    bool m_previous;
};
