// A column of children, top to bottom or packed against the bottom.
#pragma once

#include "ui/uiboxlayout.h"

class UIVerticalLayout : public UIBoxLayout {
public:
    explicit UIVerticalLayout(const UIWidgetPtr& parentWidget) : UIBoxLayout(parentWidget) {}

    void applyStyle(const QVMLNodePtr& styleNode) override;
    void setAlignBottom(bool alignBottom)
    {
        m_alignBottom = alignBottom;
        update();
    }
    bool isAlignBottom() const { return m_alignBottom; }
    bool isUIVerticalLayout() const override { return true; }

protected:
    bool internalUpdate() override;

private:
    bool m_alignBottom = false;
};
