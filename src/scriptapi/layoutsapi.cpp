// Script API of the layouts: UILayout and its box, row, column, grid and anchor classes.
#include "scriptapi/layoutsapi.h"

#include "markup/qvmlnode.h"
#include "scriptapi/bindingtable.h"
#include "ui/uianchorlayout.h"
#include "ui/uigridlayout.h"
#include "ui/uihorizontallayout.h"
#include "ui/uiverticallayout.h"
#include "ui/uiwidget.h"

namespace {

// Exposes the layout classes to Lua as a tree that mirrors the C++ one: UILayout at the root, the
// box, grid and anchor layouts on it, and the vertical and horizontal layouts on the box. The
// template below serves as the create function of the concrete layouts, each instantiated for its
// own class. Bases are registered before the classes that stand on them.
template<class L>
stdext::shared_object_ptr<L> createLayout(const UIWidgetPtr& parent)
{
    // The new object goes straight into a counted pointer, so no raw pointer is left to free. Any
    // class used here needs a constructor that accepts the parent widget.
    return stdext::shared_object_ptr<L>(new L(parent));
}

} // namespace

// Keep the order when adding a class: its base, the second template argument, should already have
// been bound above.
void registerLayoutClasses()
{
    // There is no create row here or on UIBoxLayout, so scripts make only the concrete layouts.
    bindClass<UILayout, LuaObject>({
        {"update", &UILayout::update},
        {"updateLater", &UILayout::updateLater},
        {"applyStyle", &UILayout::applyStyle},
        {"addWidget", &UILayout::addWidget},
        {"removeWidget", &UILayout::removeWidget},
        {"disableUpdates", &UILayout::disableUpdates},
        {"enableUpdates", &UILayout::enableUpdates},
        {"setParent", &UILayout::setParent},
        {"getParentWidget", &UILayout::getParentWidget},
        {"isUpdateDisabled", &UILayout::isUpdateDisabled},
        {"isUpdating", &UILayout::isUpdating},
        {"isUIAnchorLayout", &UILayout::isUIAnchorLayout},
        {"isUIBoxLayout", &UILayout::isUIBoxLayout},
        {"isUIHorizontalLayout", &UILayout::isUIHorizontalLayout},
        {"isUIVerticalLayout", &UILayout::isUIVerticalLayout},
        {"isUIGridLayout", &UILayout::isUIGridLayout},
    });
    bindClass<UIBoxLayout, UILayout>({
        {"setSpacing", &UIBoxLayout::setSpacing},
        {"setFitChildren", &UIBoxLayout::setFitChildren},
    });
    // Standing on UIBoxLayout brings in the spacing and fit rows, so only the alignment is added
    // here.
    bindClass<UIVerticalLayout, UIBoxLayout>({
        {"create", createLayout<UIVerticalLayout>},
        {"setAlignBottom", &UIVerticalLayout::setAlignBottom},
        {"isAlignBottom", &UIVerticalLayout::isAlignBottom},
    });
    bindClass<UIHorizontalLayout, UIBoxLayout>({
        {"create", createLayout<UIHorizontalLayout>},
        {"setAlignRight", &UIHorizontalLayout::setAlignRight},
    });
    // isUIGridLayout is bound again here, this time through the grid class, although UILayout
    // already has a row with that name.
    bindClass<UIGridLayout, UILayout>({
        {"create", createLayout<UIGridLayout>},
        {"setCellSize", &UIGridLayout::setCellSize},
        {"setCellWidth", &UIGridLayout::setCellWidth},
        {"setCellHeight", &UIGridLayout::setCellHeight},
        {"setCellSpacing", &UIGridLayout::setCellSpacing},
        {"setFlow", &UIGridLayout::setFlow},
        {"setNumColumns", &UIGridLayout::setNumColumns},
        {"setNumLines", &UIGridLayout::setNumLines},
        {"getNumColumns", &UIGridLayout::getNumColumns},
        {"getNumLines", &UIGridLayout::getNumLines},
        {"getCellSize", &UIGridLayout::getCellSize},
        {"getCellSpacing", &UIGridLayout::getCellSpacing},
        {"isUIGridLayout", &UIGridLayout::isUIGridLayout},
    });
    bindClass<UIAnchorLayout, UILayout>({
        {"create", createLayout<UIAnchorLayout>},
        {"removeAnchors", &UIAnchorLayout::removeAnchors},
        {"centerIn", &UIAnchorLayout::centerIn},
        {"fill", &UIAnchorLayout::fill},
    });
}
