// The progress widget: up to five triangles from the middle, each cut by how far the percent went into it.
#include "world/uiprogressrect.h"

#include <algorithm>
#include <cmath>

#include "graphics/painter.h"
#include "markup/qvmlnode.h"

UIProgressRect::~UIProgressRect() = default;

void UIProgressRect::setPercent(float percent)
{
    // NaN passes both limits, and drawing would truncate it to an undefined integer.
    if(std::isnan(percent))
        percent = 0.0f;
    m_percent = std::max(std::min(percent, 100.0f), 0.0f);
}

void UIProgressRect::drawSelf(Fw::DrawPane drawPane)
{
    if(!(drawPane & Fw::ForegroundPane))
        return;
    g_painter->setColor(getBackgroundColor());

    const Rect padding = getPaddingRect();
    // In 64 bits: paddings near the ends of int must not wrap in the middle or the products.
    const int64_t l = padding.left(), t = padding.top(), r = padding.right(), b = padding.bottom();
    const Point middle(static_cast<int>((l + r) / 2), static_cast<int>((t + b) / 2));
    const double p = m_percent;
    const auto progress = [p](double start) { return static_cast<int64_t>(std::max(0.0, std::trunc(p - start))); };
    const auto point = [](int64_t x, int64_t y) { return Point(static_cast<int>(x), static_cast<int>(y)); };
    const auto part = [](int64_t product, double divisor) { return static_cast<int64_t>(product / divisor); };

    if(p < 12.5) {
        const int64_t v = progress(0.0);
        g_painter->fillTriangle(middle, point(r + 1, t),
                                point((l + r) / 2 + part(((r - l) - (r - l) / 2) * v, 12.5), t));
    }
    if(p < 37.5) {
        const int64_t v = progress(12.5);
        g_painter->fillTriangle(middle, point(r + 1, b + 1), point(r + 1, t + part(v * (b - t), 25.0)));
    }
    if(p < 62.5) {
        const int64_t v = progress(37.5);
        g_painter->fillTriangle(middle, point(l, b + 1), point(r + 1 - part(v * (r - l), 25.0), b + 1));
    }
    if(p < 87.5) {
        const int64_t v = progress(62.5);
        g_painter->fillTriangle(middle, point(l, t), point(l, b + 1 - part(v * (b - t), 25.0)));
    }
    if(p < 100.0) {
        const int64_t v = progress(87.5);
        g_painter->fillTriangle(middle, point((l + r) / 2, t), point(l + part(((r - l) / 2) * v, 12.5), t));
    }

    const Rect& rect = getRect();
    drawImage(rect);
    drawBorder(rect);
    drawIcon(rect);
    drawText(rect);
}

void UIProgressRect::onStyleApply(const std::string& styleName, const QVMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "percent")
            setPercent(node->value<float>());
    }
}
