// All edge ties of one anchored child, at most one per anchored edge, in order of first insertion.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/uianchor.h"

class UIAnchorGroup : public stdext::shared_object {
public:
    ~UIAnchorGroup() override = default;

    void addAnchor(const UIAnchorPtr& anchor);
    const std::vector<UIAnchorPtr>& getAnchors() const { return m_anchors; }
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
    std::vector<UIAnchorPtr> m_anchors;
    bool m_updated = true;
    bool m_inProgress = false;
    uint32_t m_pass = 0;
};
