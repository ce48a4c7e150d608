// The font registry: import of font descriptors, lookup by name with the default font as fallback.
#include "graphics/fontmanager.h"

#include <algorithm>
#include <exception>

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "graphics/bitmapfont.h"
#include "markup/qvmldocument.h"
#include "markup/qvmlnode.h"
#include "stdext/format.h"

namespace {

// Keeps the fonts in a list and the default in a separate pointer, which lookup falls back on. An
// import loads its font completely outside the list, then puts it in place of an entry with the
// same name and makes it the default if asked. Until a real default is set, an unloaded
// placeholder stands in, so lookup has something to return.
BitmapFontPtr emptyFont()
{
    return BitmapFontPtr(new BitmapFont("emptyfont"));
}

} // namespace

FontManager::FontManager() : m_defaultFont(emptyFont()) {}

FontManager::~FontManager() = default;

void FontManager::terminate()
{
    m_fonts.clear();
    // Unlike clearFonts this leaves no placeholder, so lookups of unknown names give null until a
    // font is imported.
    m_defaultFont = nullptr;
}

void FontManager::clearFonts()
{
    m_fonts.clear();
    m_defaultFont = emptyFont();
}

bool FontManager::importFont(std::string file)
{
    try {
        file = g_resources.guessFilePath(file, "qvfont");
        const QVMLDocumentPtr doc = QVMLDocument::parse(file);
        const QVMLNodePtr fontNode = doc->at("Font");
        const std::string name = fontNode->at("name")->value();

        BitmapFontPtr font(new BitmapFont(name));
        font->load(fontNode);
        const QVMLNodePtr defaultNode = fontNode->get("default");
        // The placeholder counts as a default, so a first import does not replace it unless the
        // descriptor asks for it; the second condition matters after terminate.
        const bool makeDefault = (defaultNode && defaultNode->value<bool>()) || !m_defaultFont;

        const auto same = std::find_if(m_fonts.begin(), m_fonts.end(),
                                       [&](const BitmapFontPtr& other) { return other->getName() == name; });
        // Names stay unique in the list, which lets lookup stop at the first match. Code that
        // still holds the replaced font keeps it alive.
        if(same != m_fonts.end())
            m_fonts.erase(same);
        m_fonts.push_back(font);
        if(makeDefault)
            m_defaultFont = font;
        return true;
    } catch(const std::exception& e) {
        // Shows the guessed path once guessing has succeeded, because the parameter was
        // overwritten above.
        g_logger.error("Unable to load font from file '%s': %s", file, std::string(e.what()));
        return false;
    }
}

bool FontManager::fontExists(const std::string& name)
{
    return std::any_of(m_fonts.begin(), m_fonts.end(),
                       [&](const BitmapFontPtr& font) { return font->getName() == name; });
}

BitmapFontPtr FontManager::getFont(const std::string& name)
{
    for(const BitmapFontPtr& font : m_fonts) {
        if(font->getName() == name)
            return font;
    }
    g_logger.error("font '%s' not found", name);
    return m_defaultFont;
}

void FontManager::setDefaultFont(const std::string& name)
{
    // An unknown name leaves the default as it was, since the lookup then returns that same
    // default.
    m_defaultFont = getFont(name);
}
