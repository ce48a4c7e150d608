// Script API of the UI manager: the g_ui table.
#include "scriptapi/uiapi.h"

#include "scriptapi/bindingtable.h"
#include "ui/uimanager.h"

// Gives scripts the UIManager as g_ui, with rows for styles, for building widgets, and for asking
// which widget is root, dragged or pressed and whether mouse or keyboard is grabbed.
void registerUIApi()
{
    // The cast on createWidgetFromQVML spells out one exact signature, a node and a widget in, a
    // widget out, so the row stays unambiguous beside other overloads and stops compiling if that
    // form goes.
    bindSingleton<"g_ui", g_ui>({
        {"clearStyles", &UIManager::clearStyles},
        {"importStyle", &UIManager::importStyle},
        {"getStyle", &UIManager::getStyle},
        {"getStyleClass", &UIManager::getStyleClass},
        {"loadUI", &UIManager::loadUI},
        {"displayUI", &UIManager::displayUI},
        {"createWidget", &UIManager::createWidget},
        {"createWidgetFromQVML", static_cast<UIWidgetPtr (UIManager::*)(const QVMLNodePtr&, const UIWidgetPtr&)>(
                                     &UIManager::createWidgetFromQVML)},
        {"getRootWidget", &UIManager::getRootWidget},
        {"getDraggingWidget", &UIManager::getDraggingWidget},
        {"getPressedWidget", &UIManager::getPressedWidget},
        {"setDebugBoxesDrawing", &UIManager::setDebugBoxesDrawing},
        {"isDrawingDebugBoxes", &UIManager::isDrawingDebugBoxes},
        {"isMouseGrabbed", &UIManager::isMouseGrabbed},
        {"isKeyboardGrabbed", &UIManager::isKeyboardGrabbed},
    });
}
