// A creature's look: the type shown, four clothes colour indices with their colours, addons and mount.
#pragma once

#include "stdext/color.h"
#include "world/thingattr.h"

// The colour of an outfit colour index; an index outside 0..132 gives index 0's white.
Color getOutfitColor(int index);

class Outfit {
public:
    void setId(int id) { m_id = id; }
    void setAuxId(int id) { m_auxId = id; }
    void setHead(int head);
    void setBody(int body);
    void setLegs(int legs);
    void setFeet(int feet);
    void setAddons(int addons) { m_addons = addons; }
    void setMount(int mount) { m_mount = mount; }
    void setCategory(ThingCategory category) { m_category = category; }

    int getId() const { return m_id; }
    int getAuxId() const { return m_auxId; }
    int getHead() const { return m_head; }
    int getBody() const { return m_body; }
    int getLegs() const { return m_legs; }
    int getFeet() const { return m_feet; }
    int getAddons() const { return m_addons; }
    int getMount() const { return m_mount; }
    ThingCategory getCategory() const { return m_category; }
    const Color& getHeadColor() const { return m_headColor; }
    const Color& getBodyColor() const { return m_bodyColor; }
    const Color& getLegsColor() const { return m_legsColor; }
    const Color& getFeetColor() const { return m_feetColor; }

private:
    ThingCategory m_category = ThingCategoryCreature;
    int m_id = 128;
    int m_auxId = 0;
    int m_head = 0, m_body = 0, m_legs = 0, m_feet = 0;
    int m_addons = 0;
    int m_mount = 0;
    Color m_headColor = Color::white, m_bodyColor = Color::white, m_legsColor = Color::white,
          m_feetColor = Color::white;
};
