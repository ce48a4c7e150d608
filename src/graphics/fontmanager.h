// The font registry behind g_fonts: fonts imported from descriptors, looked up by name, with a default font.
#pragma once

#include <string>
#include <vector>

#include "graphics/declarations.h"

class FontManager {
public:
    // The default is an empty font named "emptyfont", which draws nothing.
    FontManager();
    ~FontManager();

    // Drops every font and the default; the graphics device calls it as it shuts down.
    void terminate();
    void clearFonts();
    // A font is swapped in only once it loaded whole: a failure leaves the registry as it was.
    bool importFont(std::string file);
    bool fontExists(const std::string& name);

    // An unknown name logs an error and gives the default font.
    BitmapFontPtr getFont(const std::string& name);
    const BitmapFontPtr& getDefaultFont() const { return m_defaultFont; }
    void setDefaultFont(const std::string& name);

private:
    std::vector<BitmapFontPtr> m_fonts;
    BitmapFontPtr m_defaultFont;
};

extern FontManager g_fonts;
