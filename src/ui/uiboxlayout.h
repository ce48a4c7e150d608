// Box layouts: the spacing and fit-children settings that rows and columns share; places nothing itself.
#pragma once

#include "ui/uilayout.h"

class UIBoxLayout : public UILayout {
public:
    explicit UIBoxLayout(const UIWidgetPtr& parentWidget) : UILayout(parentWidget) {}

    void applyStyle(const QVMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr&) override { update(); }
    void removeWidget(const UIWidgetPtr&) override { update(); }

    void setSpacing(int spacing)
    {
        m_spacing = spacing;
        update();
    }
    void setFitChildren(bool fitChildren)
    {
        m_fitChildren = fitChildren;
        update();
    }
    int getSpacing() const { return m_spacing; }
    bool isFitChildren() const { return m_fitChildren; }

    bool isUIBoxLayout() const override { return true; }

protected:
    // Rows and columns are one placement along an axis: x for a row, y for a column.
    bool placeAlongAxis(bool vertical, bool alignEnd);

    bool m_fitChildren = false;
    int m_spacing = 0;
};
