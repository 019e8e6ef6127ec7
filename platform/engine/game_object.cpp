/*
 * Keeps the object tree and works out world transforms from it. Each object stores only its local
 * position, rotation and scale; the world values are computed on demand by recursing up the parent
 * chain, so moving a parent moves its whole subtree with nothing to refresh. The tree is held
 * twice, as parent_ in the child and children_ in the parent, and both sides have to change
 * together.
 */
#include "platform/engine/game_object.h"

#include <algorithm>

#include "platform/engine/context.h"

namespace tablaro {

Context& Component::context() const { return owner_->context(); }

GameObject::GameObject(Context& context, std::string name)
    : context_(&context), name_(std::move(name)) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void GameObject::detachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Refuse cycles: an object cannot become its own descendant.
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) return;
    // The world values are read before the link changes, because they are computed through the old
    // parent.
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    detachFromParent();
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
        keptAcrossLoads_ = false;
    }
    if (worldPositionStays) {
        // These setters convert through parent_, so they must run after the new parent is in
        // place.
        setPosition(worldPos);
        setRotation(worldRot);
        const Vec3 ps = parent ? parent->lossyScale() : Vec3{1, 1, 1};
        // Under a parent scaled by 2, a world scale of 3 becomes a local 1.5. An axis on which the
        // parent's scale is 0 keeps the world value, which avoids a division by zero.
        localScale_ = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                       ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                       ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
    }
}

GameObject* GameObject::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[index];
}

int GameObject::siblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void GameObject::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::find(s.begin(), s.end(), this));
    // Clamped after the removal, when the size is one smaller: with four siblings the highest
    // index is 3, which appends. This is why setAsLastSibling() can pass a huge number.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void GameObject::setAsLastSibling() { setSiblingIndex(1 << 30); }
void GameObject::setAsFirstSibling() { setSiblingIndex(0); }

bool GameObject::isChildOf(const GameObject& ancestor) const {
    for (const GameObject* p = parent_; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

GameObject* GameObject::find(const std::string& path) const {
    const size_t slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (GameObject* c : children_) {
        if (c->name_ != head) continue;
        if (slash == std::string::npos) return c;
        // When several children share a name, a failed search below one moves on to the next.
        if (auto* f = c->find(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Vec3 GameObject::position() const { return parent_ ? parent_->transformPoint(localPosition_) : localPosition_; }

void GameObject::setPosition(Vec3 world) {
    localPosition_ = parent_ ? parent_->inverseTransformPoint(world) : world;
}

Quat GameObject::rotation() const {
    return parent_ ? (parent_->rotation() * localRotation_).normalized() : localRotation_;
}

void GameObject::setRotation(Quat world) {
    localRotation_ = parent_ ? (parent_->rotation().inverse() * world).normalized() : world;
}

Vec3 GameObject::lossyScale() const {
    return parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
}

Vec3 GameObject::transformPoint(Vec3 local) const {
    return position() + rotation().rotate(scale(lossyScale(), local));
}

Vec3 GameObject::inverseTransformPoint(Vec3 world) const {
    // Undoes transformPoint() in reverse order: translation, rotation, then scale. An axis scaled
    // to 0 cannot be undone and gives 0.
    const Vec3 d = rotation().inverse().rotate(world - position());
    const Vec3 s = lossyScale();
    return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

void GameObject::attach(std::unique_ptr<Component> component) {
    // The owner is set before registration, since the component reaches its context through it.
    component->owner_ = this;
    Component& ref = *component;
    components_.push_back(std::move(component));
    context_->registerComponent(ref);
}

}  // namespace tablaro
