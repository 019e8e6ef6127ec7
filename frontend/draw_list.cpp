/*
 * Flattens the object tree into a sorted list of drawables and works out where each one lies in
 * the world. Collecting numbers the objects depth first, and sorting uses that number as the last
 * tie-break. The items hold plain pointers, so a list is valid only while its objects and
 * components live.
 */
#include "frontend/draw_list.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

// Returning before the children are visited hides the whole subtree of an inactive or destroyed
// object. A parent takes its number before its children, so with equal keys it is drawn beneath
// them.
void collect(GameObject& object, std::vector<DrawItem>& out, int& counter) {
    if (!object.activeSelf() || object.destroyed()) return;
    const int order = counter++;
    const float z = object.position().z;
    for (const auto& c : object.components()) {
        if (!c->enabled) continue;
        if (auto* image = dynamic_cast<const Image*>(c.get())) {
            out.push_back({&object, image, nullptr, image->sortingOrder, z, order});
        } else if (auto* label = dynamic_cast<const Label*>(c.get())) {
            out.push_back({&object, nullptr, label, label->sortingOrder, z, order});
        }
    }
    for (GameObject* child : object.children()) collect(*child, out, counter);
}

}  // namespace

std::vector<DrawItem> buildDrawList(const Context& context) {
    std::vector<DrawItem> out;
    int counter = 0;
    for (GameObject* root : context.roots()) collect(*root, out, counter);
    // Within one object an image stays under its label: the stable sort
    // keeps the component order for equal keys.
    std::stable_sort(out.begin(), out.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        if (a.z != b.z) return a.z > b.z;
        return a.hierarchy < b.hierarchy;
    });
    return out;
}

// The prefixes must match at position 0, so "suit_card/3" does not count and keeps its object's
// rectangle.
bool isCardSprite(const std::string& sprite) {
    return sprite == "card_back" || sprite.rfind("card/", 0) == 0 || sprite.rfind("wild/", 0) == 0 ||
           sprite.rfind("wild4/", 0) == 0;
}

WorldRect worldRectOf(const GameObject& object) {
    const Vec3 p = object.position();
    const Vec3 s = object.lossyScale();
    Vec2 r = object.rectSize();
    if (const Image* image = object.getComponent<Image>(); image && isCardSprite(image->sprite))
        r = {CARD_WORLD_WIDTH, CARD_WORLD_HEIGHT};
    float angle = object.rotation().eulerZ();
    if (angle > 180.0f) angle -= 360.0f;
    return {{p.x, p.y}, {std::fabs(r.x * s.x), std::fabs(r.y * s.y)}, angle};
}

// Turns the point back by the rectangle's angle and compares it with the half sizes. For a 2 by 1
// rectangle turned 90 degrees about the origin, (0, 0.9) becomes (0.9, 0) and is inside.
bool worldRectContains(const WorldRect& rect, Vec2 world) {
    const float rad = -rect.angleDeg * 3.14159265358979f / 180.0f;
    const float dx = world.x - rect.center.x, dy = world.y - rect.center.y;
    const float lx = dx * std::cos(rad) - dy * std::sin(rad);
    const float ly = dx * std::sin(rad) + dy * std::cos(rad);
    return std::fabs(lx) <= rect.size.x * 0.5f && std::fabs(ly) <= rect.size.y * 0.5f;
}

}  // namespace tablaro
