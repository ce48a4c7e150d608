// A grid of equal cells, filled line by line; with flow the column count follows the parent's width.
#pragma once

#include "stdext/size.h"
#include "ui/uilayout.h"

// Holds a grid's settings and asks for a new placement whenever one of them is set or a child
// comes or goes. Setters store the value first and then call the base's update(), which ends in
// internalUpdate() unless updates are disabled, a pass is running or there is no parent. Disable
// updates around a batch of setters and call update() after enabling them, or each costs its own
// pass.
class UIGridLayout : public UILayout {
public:
    explicit UIGridLayout(const UIWidgetPtr& parentWidget) : UILayout(parentWidget) {}

    void applyStyle(const QVMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr&) override { update(); }
    void removeWidget(const UIWidgetPtr&) override { update(); }

    void setCellSize(const Size& size)
    {
        m_cellSize = size;
        update();
    }
    void setCellWidth(int width)
    {
        // Height stays as it was: from the initial 16 by 16, a width of 32 gives cells of 32 by
        // 16.
        m_cellSize.setWidth(width);
        update();
    }
    void setCellHeight(int height)
    {
        m_cellSize.setHeight(height);
        update();
    }
    void setCellSpacing(int spacing)
    {
        m_cellSpacing = spacing;
        update();
    }
    void setNumColumns(int columns)
    {
        m_numColumns = columns;
        update();
    }
    void setNumLines(int lines)
    {
        m_numLines = lines;
        update();
    }
    void setAutoSpacing(bool autoSpacing)
    {
        m_autoSpacing = autoSpacing;
        update();
    }
    void setFitChildren(bool fitChildren)
    {
        m_fitChildren = fitChildren;
        update();
    }
    void setFlow(bool flow)
    {
        m_flow = flow;
        update();
    }

    Size getCellSize() const { return m_cellSize; }
    int getCellSpacing() const { return m_cellSpacing; }
    int getNumColumns() const { return m_numColumns; }
    int getNumLines() const { return m_numLines; }
    bool isUIGridLayout() const override { return true; }

protected:
    bool internalUpdate() override;

private:
    Size m_cellSize{16, 16};
    int m_cellSpacing = 0;
    int m_numColumns = 1;
    int m_numLines = 0;
    bool m_autoSpacing = false;
    bool m_fitChildren = false;
    bool m_flow = false;
};
