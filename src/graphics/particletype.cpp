// Reading a particle type from its descriptor node.
#include "graphics/particletype.h"

#include <cmath>

#include "core/resourcemanager.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "markup/qvmlnode.h"
#include "stdext/format.h"
#include "stdext/string.h"

namespace {

// Descriptors give angles in degrees, while the ranges are kept in radians: 90 becomes about
// 1.571.
float radians(float degrees)
{
    // The arc cosine of -1 is pi, worked out once on the first call.
    static const float pi = std::acos(-1.0f);
    return degrees * pi / 180.0f;
}

// Items separated by blanks, or written as a markup list; an item that does not convert fails as a value would.
template<class T>
std::vector<T> listValue(const QVMLNodePtr& node)
{
    std::vector<std::string> pieces;
    // Child nodes win over the node's own text, which is split only when there are none.
    if(node->hasChildren()) {
        for(const QVMLNodePtr& item : node->children())
            pieces.push_back(item->value());
    } else {
        pieces = stdext::split(node->value(), " \t");
    }
    std::vector<T> items;
    for(const std::string& piece : pieces) {
        // Two blanks in a row can leave an empty piece; without this skip "0  1" could fail to
        // convert instead of giving 0 and 1.
        if(piece.empty())
            continue;
        T item{};
        // Throws rather than skipping the item, since a shorter list would pair the remaining
        // colours with the wrong stops. The exception carries the node.
        if(!QVMLNode::castValue(piece, item))
            throw QVMLException(node.get(), stdext::format("failed to cast node value '%s' to type '%s'", piece,
                                                           stdext::demangle_type<T>()));
        items.push_back(item);
    }
    return items;
}

} // namespace

ParticleType::ParticleType() = default;
ParticleType::~ParticleType() = default;

// A key without "min-" or "max-" sets both ends of its range, and "size" sets both start and final
// size, so the order of keys matters: "size" 16 followed by "final-size" 4 shrinks from 16 to 4,
// while the reverse order leaves both at 16. Keys that are not named here are ignored. Anything
// thrown leaves the type partly filled; importParticle then does not store it.
void ParticleType::load(const QVMLNodePtr& node)
{
    for(const QVMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if(tag == "name")
            m_name = child->value();
        else if(tag == "size")
            m_startSize = m_finalSize = child->value<Size>();
        else if(tag == "start-size")
            m_startSize = child->value<Size>();
        else if(tag == "final-size")
            m_finalSize = child->value<Size>();
        else if(tag == "position-radius")
            m_minPositionRadius = m_maxPositionRadius = child->value<float>();
        else if(tag == "min-position-radius")
            m_minPositionRadius = child->value<float>();
        else if(tag == "max-position-radius")
            m_maxPositionRadius = child->value<float>();
        else if(tag == "position-angle")
            m_minPositionAngle = m_maxPositionAngle = radians(child->value<float>());
        else if(tag == "min-position-angle")
            m_minPositionAngle = radians(child->value<float>());
        else if(tag == "max-position-angle")
            m_maxPositionAngle = radians(child->value<float>());
        else if(tag == "velocity")
            m_minVelocity = m_maxVelocity = child->value<float>();
        else if(tag == "min-velocity")
            m_minVelocity = child->value<float>();
        else if(tag == "max-velocity")
            m_maxVelocity = child->value<float>();
        else if(tag == "velocity-angle")
            m_minVelocityAngle = m_maxVelocityAngle = radians(child->value<float>());
        else if(tag == "min-velocity-angle")
            m_minVelocityAngle = radians(child->value<float>());
        else if(tag == "max-velocity-angle")
            m_maxVelocityAngle = radians(child->value<float>());
        else if(tag == "acceleration")
            m_minAcceleration = m_maxAcceleration = child->value<float>();
        else if(tag == "min-acceleration")
            m_minAcceleration = child->value<float>();
        else if(tag == "max-acceleration")
            m_maxAcceleration = child->value<float>();
        else if(tag == "acceleration-angle")
            m_minAccelerationAngle = m_maxAccelerationAngle = radians(child->value<float>());
        else if(tag == "min-acceleration-angle")
            m_minAccelerationAngle = radians(child->value<float>());
        else if(tag == "max-acceleration-angle")
            m_maxAccelerationAngle = radians(child->value<float>());
        else if(tag == "duration")
            m_minDuration = m_maxDuration = child->value<float>();
        else if(tag == "min-duration")
            m_minDuration = child->value<float>();
        else if(tag == "max-duration")
            m_maxDuration = child->value<float>();
        else if(tag == "ignore-physics-after")
            m_ignorePhysicsAfter = child->value<float>();
        else if(tag == "colors")
            m_colors = listValue<Color>(child);
        else if(tag == "colors-stops")
            m_colorsStops = listValue<float>(child);
        else if(tag == "texture")
            loadTexture(child);
        else if(tag == "composition-mode") {
            // An unknown word keeps the mode set so far, which is normal unless an earlier key
            // changed it.
            const std::string mode = child->value();
            if(mode == "normal")
                m_compositionMode = Painter::CompositionNormal;
            else if(mode == "multiply")
                m_compositionMode = Painter::CompositionMultiply;
            else if(mode == "addition")
                m_compositionMode = Painter::CompositionAdd;
        }
    }

    // Defaults are filled in after the loop, when it is known which lists were given or came out
    // empty. Without colours a particle is white at about half opacity.
    if(m_colors.empty())
        m_colors.push_back(Color(1.0f, 1.0f, 1.0f, 128 / 255.0f));
    if(m_colorsStops.empty())
        m_colorsStops.push_back(0);
    // Each colour needs its own stop. The single default stop matches only a single colour: two
    // colours without stops compare 2 with 1 and are refused, and so are two stops without
    // colours, while a type with neither key passes with 1 and 1.
    if(m_colors.size() != m_colorsStops.size())
        throw stdext::exception("particle colors must be equal to colorstops-1");
}

void ParticleType::loadTexture(const QVMLNodePtr& node)
{
    // A texture of its own: smoothing and mipmaps must not change a cached texture that others draw.
    const std::string file = node->value();
    ImagePtr image = Image::load(g_resources.resolvePath(file));
    // A null image gives a null texture, so one check covers both a file that yields no image and
    // a texture that comes out empty.
    TexturePtr texture = image ? TexturePtr(new Texture(image)) : nullptr;
    if(!texture || texture->isEmpty())
        throw stdext::exception(stdext::format("unable to load particle texture '%s'", file));
    texture->setSmooth(true);
    texture->buildMipmaps();
    // Assigned last, so a failed load leaves the type's previous texture in place.
    m_texture = texture;
}
