#include "platform/engine/physics2d.h"

#include <algorithm>

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

std::vector<GameObject*> Physics2D::overlapPointAll(Vec2 world) const {
    std::vector<GameObject*> hits;
    for (GameObject* o : context_.objects()) {
        auto* c = o->getComponent<BoxCollider2D>();
        if (!c || !c->enabled || !o->activeInHierarchy()) continue;
        if (c->containsWorldPoint(world)) hits.push_back(o);
    }
    // Nearest to the viewer first; objects() is in creation order, so a
    // stable sort leaves later-created objects last among equals.
    auto order = [](GameObject* o) {
        auto* img = o->getComponent<Image>();
        return img ? img->sortingOrder : 0;
    };
    std::stable_sort(hits.begin(), hits.end(), [&](GameObject* a, GameObject* b) {
        const float za = a->position().z, zb = b->position().z;
        if (za != zb) return za < zb;
        return order(a) > order(b);
    });
    // Among full ties the later-created object is nearer.
    for (size_t i = 0; i + 1 < hits.size(); ++i) {
        size_t j = i;
        while (j + 1 < hits.size() && hits[j + 1]->position().z == hits[i]->position().z &&
               order(hits[j + 1]) == order(hits[i]))
            ++j;
        std::reverse(hits.begin() + static_cast<long>(i), hits.begin() + static_cast<long>(j) + 1);
        i = j;
    }
    return hits;
}

GameObject* Physics2D::overlapPoint(Vec2 world) const {
    auto hits = overlapPointAll(world);
    return hits.empty() ? nullptr : hits.front();
}

}  // namespace tablaro
