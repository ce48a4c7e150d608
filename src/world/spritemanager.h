// The sprite file: the 32 x 32 pictures thing types are put together from, decoded on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/declarations.h"

// The whole file is held in memory; each request decodes one sprite's runs into a new image.
class SpriteManager {
public:
    // The extension "spr" is added when the name has none; "onLoadSpr" follows a load.
    bool loadSpr(std::string file);
    void saveSpr(const std::string& fileName);
    void unload();

    bool isLoaded() const { return m_loaded; }
    uint32_t getSprSignature() const { return m_signature; }
    uint32_t getSignature() const { return m_signature; }
    int getSpritesCount() const { return m_spritesCount; }

    // Null for id 0, an empty sprite, an id outside 1..count or a damaged record (the last two
    // logged with the id).
    ImagePtr getSpriteImage(int id) const;

    static constexpr int spriteSize = 32;
    static constexpr int spriteDataSize = spriteSize * spriteSize * 4;

private:
    void decode(int id, uint8_t* pixels, bool& empty) const;
    uint32_t recordPosition(int id) const;
    [[noreturn]] void readFailed() const;

    bool m_loaded = false;
    uint32_t m_signature = 0;
    int m_spritesCount = 0;
    uint32_t m_offsetsStart = 0;
    std::string m_fileName;
    std::vector<uint8_t> m_data;
};

extern SpriteManager g_sprites;
