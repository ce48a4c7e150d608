// The progress widget: a square pie that shrinks clockwise from the top as its percent grows.
#pragma once

#include "ui/uiwidget.h"

class UIProgressRect : public UIWidget {
public:
    ~UIProgressRect() override;

    void drawSelf(Fw::DrawPane drawPane) override;

    // Kept within 0..100; NaN counts as 0.
    void setPercent(float percent);
    float getPercent() const { return m_percent; }

protected:
    void onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode) override;

private:
    float m_percent = 0.0f;
};

typedef stdext::shared_object_ptr<UIProgressRect> UIProgressRectPtr;
