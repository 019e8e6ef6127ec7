#pragma once
// Controllers that live for the whole run: the first one created in a
// context becomes the instance and is kept across scene loads; a later copy
// removes its object at once.
#include "platform/engine/context.h"

namespace tablaro {

// Called from awake(). Answers true when self became (or already was) the
// instance; false when another instance exists and self's object was destroyed.
template <class T>
bool claimSingleton(T* self) {
    Context& ctx = self->context();
    T* existing = ctx.template instance<T>();
    if (existing && existing != self) {
        ctx.log().info(std::string("a second ") + typeid(T).name() + " removes itself");
        ctx.destroy(self->gameObject());
        return false;
    }
    ctx.setInstance(self);
    ctx.dontDestroyOnLoad(self->gameObject());
    return true;
}

}  // namespace tablaro
