// A row of children, left to right or packed against the right.
#pragma once

#include "ui/uiboxlayout.h"

class UIHorizontalLayout : public UIBoxLayout {
public:
    explicit UIHorizontalLayout(const UIWidgetPtr& parentWidget) : UIBoxLayout(parentWidget) {}

    void applyStyle(const QVMLNodePtr& styleNode) override;
    void setAlignRight(bool alignRight)
    {
        m_alignRight = alignRight;
        update();
    }
    bool isAlignRight() const { return m_alignRight; }
    bool isUIHorizontalLayout() const override { return true; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignRight = false;
};
