// The texture cache: one texture per resolved path, animations stepped at most every 16 ms, reloads of changed files.
#include "graphics/texturemanager.h"

#include <sstream>

#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "core/scheduledevent.h"
#include "graphics/animatedtexture.h"
#include "image/image.h"
#include "image/pngdecoder.h"
#include "stdext/time.h"

namespace {

// The OS services give file times as 100-nanosecond steps since 1601; load times are seconds since 1970.
int64_t fileTimeToEpochSeconds(int64_t fileTime)
{
    constexpr int64_t kEpochOffset = 11644473600LL;
    // Ten million steps make a second: 116444736010000000 gives 11644473601 - 11644473600 = 1. A
    // time of 0 or less gives 0, which is later than no load time, so such a file is not reloaded.
    return fileTime <= 0 ? 0 : fileTime / 10000000 - kEpochOffset;
}

} // namespace

TextureManager::TextureManager() = default;
TextureManager::~TextureManager() = default;

void TextureManager::init()
{
    // One shared object stands for each failed path, and reloadChangedTextures recognises failures
    // by comparing pointers with it.
    m_emptyTexture = TexturePtr(new Texture);
}

void TextureManager::terminate()
{
    // The repeating event calls into this object, so it is cancelled before the maps it walks are
    // emptied.
    cancelEvent(m_liveReloadEvent);
    m_textures.clear();
    m_animatedTextures.clear();
    m_failedPaths.clear();
    m_emptyTexture = nullptr;
}

void TextureManager::poll()
{
    // Animations step at most every 16 ms, whatever the frame rate.
    const int64_t now = g_clock.millis();
    if(now - m_lastAnimationUpdate < 16)
        return;
    // Set to the current time, not moved on by 16, so a long pause is followed by one update
    // rather than a burst.
    m_lastAnimationUpdate = now;
    for(const AnimatedTexturePtr& texture : m_animatedTextures)
        texture->updateAnimation();
}

// Textures still held elsewhere live on, but poll no longer steps the animated ones among them.
// The empty texture and the reload event stay.
void TextureManager::clearCache()
{
    m_animatedTextures.clear();
    m_textures.clear();
    m_failedPaths.clear();
}

void TextureManager::liveReload()
{
    if(m_liveReloadEvent)
        return;
    m_liveReloadEvent = g_dispatcher.cycleEvent([this] { reloadChangedTextures(); }, 1000);
}

void TextureManager::reloadChangedTextures()
{
    // The entry is bound by reference, so assigning texture replaces it in the map. Nothing here
    // may insert into m_textures, as a rehash would invalidate the loop; that is why loadTexture
    // is called and not getTexture.
    for(auto& [path, texture] : m_textures) {
        const std::string file = g_resources.guessFilePath(path, "png");
        const int64_t fileTime = fileTimeToEpochSeconds(g_resources.getFileTime(file));
        // A path that failed is loaded afresh: the empty texture it got is shared by every failed path.
        if(texture == m_emptyTexture) {
            auto failed = m_failedPaths.find(path);
            if(failed == m_failedPaths.end() || fileTime <= failed->second)
                continue;
            // Moved forward before the attempt, so a file that is still broken is not read again
            // on each check.
            failed->second = stdext::time();
            try {
                std::stringstream fin;
                g_resources.readFileStream(file, fin);
                if(TexturePtr loaded = loadTexture(fin)) {
                    loaded->setTime(stdext::time());
                    loaded->setSmooth(true);
                    // Only later getTexture calls see the new texture; whoever already holds the
                    // empty one keeps it.
                    texture = loaded;
                    m_failedPaths.erase(failed);
                }
            } catch(const std::exception&) {
                // Still unreadable: it is tried again when the file changes once more.
            }
            continue;
        }
        if(fileTime <= texture->getTime())
            continue;
        if(ImagePtr image = Image::load(file)) {
            // The upload goes into the same object, so holders see the new picture without asking
            // again. Its time moves only on success, so a changed file that does not load is tried
            // at the next check.
            texture->uploadImage(image, texture->hasMipmaps(), false);
            texture->setTime(stdext::time());
        }
    }
}

void TextureManager::preload(const std::string& fileName)
{
    getTexture(fileName);
}

// The cache key is the resolved path before any extension is guessed. Failures are cached as well,
// so a missing file is read and logged once, not at each request.
TexturePtr TextureManager::getTexture(const std::string& fileName)
{
    const std::string path = g_resources.resolvePath(fileName);
    auto it = m_textures.find(path);
    if(it != m_textures.end())
        return it->second;

    TexturePtr texture;
    try {
        std::stringstream fin;
        g_resources.readFileStream(g_resources.guessFilePath(path, "png"), fin);
        texture = loadTexture(fin);
    } catch(const std::exception& e) {
        g_logger.error("Unable to load texture '%s': %s", fileName, std::string(e.what()));
        texture = m_emptyTexture;
        m_failedPaths[path] = stdext::time();
    }
    if(texture) {
        texture->setTime(stdext::time());
        texture->setSmooth(true);
        m_textures[path] = texture;
    }
    return texture;
}

// A file that does not decode throws out of here, and both callers catch it.
TexturePtr TextureManager::loadTexture(std::stringstream& file)
{
    ApngImageData apng;
    decodeApng(file, apng);
    const Size size(int(apng.width), int(apng.height));
    if(apng.frames.size() < 2)
        return TexturePtr(new Texture(ImagePtr(new Image(size, 4, apng.stillImage.data()))));

    std::vector<ImagePtr> frames;
    std::vector<int> delays;
    for(size_t i = 0; i < apng.frames.size(); ++i) {
        frames.push_back(ImagePtr(new Image(size, 4, apng.frames[i].data())));
        // A frame without a delay of its own gets 0, so both lists have the same length.
        delays.push_back(i < apng.delays.size() ? apng.delays[i] : 0);
    }
    AnimatedTexturePtr animated(new AnimatedTexture(size, frames, delays));
    // Registered so that poll steps it. This list holds a reference too, which keeps the animation
    // alive until clearCache or terminate.
    m_animatedTextures.push_back(animated);
    return animated;
}
