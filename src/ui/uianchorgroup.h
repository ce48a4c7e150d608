// All edge ties of one anchored child, at most one per anchored edge, in order of first insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ui/uianchor.h"

// One object of one cache line's size with the pass state and the anchors a child usually has.
class UIAnchorGroup : public stdext::shared_object {
public:
    ~UIAnchorGroup() override = default;

    // Groups come from a pool, so that the groups of one layout sit together whatever the heap looks like.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    void addAnchor(const UIAnchorPtr& anchor);
    std::span<const UIAnchorPtr> getAnchors() const
    {
        return m_more ? std::span<const UIAnchorPtr>(*m_more) : std::span<const UIAnchorPtr>(m_inline, m_count);
    }
    bool isUpdated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }
    // Set while the group's child waits for the widgets it hooks, so a cycle is met instead of followed.
    bool isInProgress() const { return m_inProgress; }
    void setInProgress(bool inProgress) { m_inProgress = inProgress; }
    // The first time a layout pass meets the group, it is neither placed nor waiting.
    void beginPass(uint32_t pass)
    {
        if(m_pass == pass)
            return;
        m_pass = pass;
        m_updated = false;
        m_inProgress = false;
    }

private:
    static constexpr int inlineAnchors = 4;

    uint32_t m_pass = 0;
    bool m_updated = true;
    bool m_inProgress = false;
    uint8_t m_count = 0;
    // Up to four anchors (a fill) live in the group itself; with more, all of them move to m_more.
    UIAnchorPtr m_inline[inlineAnchors];
    std::unique_ptr<std::vector<UIAnchorPtr>> m_more;
};
